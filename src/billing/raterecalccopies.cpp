// The copies a rate recalculation computes in.
#include "billing/raterecalcwindows.h"

#include <stdexcept>

namespace billing {

namespace {

class UnavailableCopies : public RateCopies {
public:
    void copyMain() override { throw std::runtime_error("run folder not available"); }
    QString monthCopy(const MonthSource &, const RateMonthRow &) override
    {
        throw std::runtime_error("run folder not available");
    }
    std::unique_ptr<fb::Database> attach(const QString &) override { return {}; }
    void drop(const QString &) override {}
};

} // namespace

std::unique_ptr<RateCopies> programRateCopies()
{
    return std::make_unique<UnavailableCopies>();
}

} // namespace billing
