#include "StopPoint.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace tolmo {

namespace {

std::atomic<const char *> &stopAt()
{
    static std::atomic<const char *> name{nullptr};
    return name;
}

} // namespace

void stopPoint(const char *name)
{
    const char *wanted = stopAt().load();
    if (wanted && *wanted && std::strcmp(wanted, name) == 0)
        std::_Exit(86);
}

void stopProcessAt(const char *name)
{
    stopAt().store(name);
}

} // namespace tolmo
