#pragma once
// A value that an input's mask rejects: the error handler says only
// "Введено неверное значение!" and logs nothing.
#include <stdexcept>

class InvalidInputValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
