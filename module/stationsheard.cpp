#include "stationsheard.h"

#include "valuepolicy.h"

void StationsHeard::Heard(std::uint8_t station)
{
    // A station-0 answer names no module.
    if (ValuePolicy::ReachesEveryModule(station))
        return;
    m_heard.set(station);
}

void StationsHeard::Forget()
{
    m_heard.reset();
}
