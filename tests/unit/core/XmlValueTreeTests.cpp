#include <gtest/gtest.h>

#include "core/XmlValueTree.h"
#include "support/LogCapture.h"

// A stored state, preset or settings file edited by hand may carry text between its elements.
// A value tree has no text: it is left out at every depth without the framework's assertion
// (the capture fails the test on one), and the rest comes as the framework makes it.
TEST (XmlValueTree, TextIsLeftOutAtEveryDepthAndTheRestIsAsTheFrameworkMakesIt)
{
    kztest::LogCapture log;
    const auto withText = juce::parseXML (R"(<STATE a="1" base64:blob="AAEC">text<PARAM id="gain" value="0.5">inner</PARAM>)"
                                          R"(more<GROUP><PARAM id="x"/>deep<![CDATA[cdata]]></GROUP></STATE>)");
    const auto withoutText = juce::parseXML (R"(<STATE a="1" base64:blob="AAEC"><PARAM id="gain" value="0.5"/><GROUP><PARAM id="x"/></GROUP></STATE>)");
    ASSERT_NE (withText, nullptr);
    ASSERT_NE (withoutText, nullptr);

    const auto tree = kvb::valueTreeFromXml (*withText);
    EXPECT_TRUE (tree.isEquivalentTo (juce::ValueTree::fromXml (*withoutText))) << tree.toXmlString();
    EXPECT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (1).getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0)["value"].toString(), "0.5");

    // Without text the framework's own tree comes back; a text element alone gives no tree.
    EXPECT_TRUE (kvb::valueTreeFromXml (*withoutText).isEquivalentTo (juce::ValueTree::fromXml (*withoutText)));
    EXPECT_FALSE (kvb::valueTreeFromXml (*std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement ("x"))).isValid());
}
