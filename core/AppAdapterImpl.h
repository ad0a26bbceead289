#pragma once

#include "core/IAppAdapter.h"

/** This product's identity. */
class AppAdapterImpl : public cmn::IAppAdapter
{
public:
    /** The process-wide adapter: created on first request, kept until process exit. */
    static AppAdapterImpl& getInstance();

    /** The vendor website that the plug-in also reports to hosts (COMPANY_WEBSITE in CMakeLists.txt). */
    juce::URL getWebsiteUrl() const override { return juce::URL (JucePlugin_ManufacturerWebsite); }
    juce::String getLegalNotice() const override;
    juce::String getVersionString() const override { return "1.0.0"; }
    int getAboutImageResourceId() const override { return 12; }
    int getLicenseAgreementResourceId() const override { return 8; }
    juce::String getPresetFileExtension() const override { return ".zembrik_preset"; }
    /** The one factory preset, read from product resource 1. */
    bool getFactoryPresets (juce::OwnedArray<kvb::Preset>& list) override;
};
