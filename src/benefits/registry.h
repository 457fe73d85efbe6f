#pragma once
// The benefit windows: the book of benefits with its seven classification
// books, the documents of benefits, the benefits of persons with their
// spreads, the calculated benefits and the benefit payments.

namespace benefits {

// Registers every benefit window; called once at start with the other parts.
void registerWindows();

} // namespace benefits
