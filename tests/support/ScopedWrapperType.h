#pragma once

#include "core/AppAdapterImpl.h"

namespace kztest
{
/** Sets the product adapter's wrapper type (plug-in, standalone) while it lives. */
struct ScopedWrapperType
{
    explicit ScopedWrapperType (int type) : previous (AppAdapterImpl::getInstance().getWrapperType())
    {
        AppAdapterImpl::getInstance().setWrapperType (type);
    }
    ~ScopedWrapperType() { AppAdapterImpl::getInstance().setWrapperType (previous); }

    int previous;
};
} // namespace kztest
