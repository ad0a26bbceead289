#pragma once

namespace zbd
{
class EffectBase;

/** One directed connection: an output port of one node into an input port of another. */
struct ConnectionInfo
{
    EffectBase* source = nullptr;
    int sourcePort = 0;
    EffectBase* target = nullptr;
    int targetPort = 0;

    bool operator== (const ConnectionInfo& other) const noexcept
    {
        return source == other.source && sourcePort == other.sourcePort
            && target == other.target && targetPort == other.targetPort;
    }
    bool operator!= (const ConnectionInfo& other) const noexcept { return ! operator== (other); }
};
} // namespace zbd
