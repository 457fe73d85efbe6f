#pragma once
// Runs a callable when the scope ends, however it ends:
// `AtExit restore{[&] { ... }};`.

template <typename F> struct AtExit {
    F f;
    ~AtExit() { f(); }
};
template <typename F> AtExit(F) -> AtExit<F>;
