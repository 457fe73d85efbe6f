#include "startuprepairs.h"

#include <QList>

namespace startup {
namespace {

QList<std::function<void()>> &repairs()
{
    static QList<std::function<void()>> list;
    return list;
}

} // namespace

void addRepair(std::function<void()> repair) { repairs() << std::move(repair); }

void runRepairs()
{
    for (const auto &r : repairs()) {
        try {
            r();
        } catch (...) {
            // A repair that fails leaves things as they were; the program
            // still starts.
        }
    }
}

} // namespace startup
