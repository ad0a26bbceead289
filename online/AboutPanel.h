#pragma once

#include "ui/controls/MainToolbarButton.h"
#include "ui/controls/WidePanelButton.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace cmn
{
class KvLook;

/** The editor's About page (360 x 420): logo, product name, legal notice, version badge and
    the plug-in technology line, buttons to the maker's website, community and contact pages,
    and "License", which swaps in the licence agreement with a back button. The page lets
    clicks on its background through to the dialog host. */
class AboutPanel : public juce::Component
{
public:
    /** The read-only licence agreement over the whole page. */
    class LicensePanel : public juce::Component
    {
    public:
        LicensePanel();
        ~LicensePanel() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        juce::TextEditor& getEditor() noexcept { return editor; }

        /** The agreement's text with every "%(PRODUCT)%" replaced by the product name in quotes. */
        static juce::String loadAgreementText();

        /** The text with the line breaks inside its paragraphs taken out, so the view wraps
            them to its width. Blank lines between paragraphs stay, and so do the breaks
            before a list item ("1)", "2.", "-", "*") and after a heading line (capitals only,
            without punctuation) that opens a paragraph. */
        static juce::String reflowParagraphs (const juce::String& text);

    private:
        juce::TextEditor editor;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LicensePanel)
    };

    AboutPanel();
    ~AboutPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The line naming the plug-in technology of a wrapper type; empty for the standalone program. */
    static juce::String getTechnologyLine (int wrapperType);

    /** Where the version badge sits for a page size. */
    static juce::Rectangle<int> getVersionBadgeArea (int width, int height);

    WidePanelButton& getWebsiteButton() noexcept { return websiteButton; }
    WidePanelButton& getCommunityButton() noexcept { return communityButton; }
    WidePanelButton& getContactButton() noexcept { return contactButton; }
    WidePanelButton& getLicenseButton() noexcept { return licenseButton; }
    MainToolbarButton& getBackButton() noexcept { return backButton; }
    LicensePanel& getLicensePanel() noexcept { return licensePanel; }
    const juce::String& getTechnologyText() const noexcept { return technologyLine; }

private:
    void showLicense (bool show);

    WidePanelButton websiteButton { "O", 13 };
    WidePanelButton communityButton { "O", 13 };
    WidePanelButton contactButton { "O", 13 };
    WidePanelButton licenseButton { "<", 15 };
    LicensePanel licensePanel;
    MainToolbarButton backButton;
    juce::Image logo, scaledLogo;
    juce::String technologyLine;
    std::shared_ptr<KvLook> look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
} // namespace cmn
