/*
 * Turns preset records into XML, blobs and files and back. Loading makes text of the bytes, parses
 * it and fills a blank record through readXml, which sets the state last, so a rejected document
 * leaves a record without one, as hasState then shows. Saving runs the other way: createXml builds
 * the element and writeToFile packs it into a blob. A uid, once read or derived, stays with the
 * record through copies, clones and saves.
 */
#include "core/Preset.h"
#include "core/StateBlob.h"
#include "platform/AppFolders.h"

#include <juce_cryptography/juce_cryptography.h>

namespace kvb
{
static std::unique_ptr<juce::XmlElement> copyOf (const juce::XmlElement* element)
{
    return element != nullptr ? std::make_unique<juce::XmlElement> (*element) : nullptr;
}

Preset::Preset() : extraInfo (std::make_unique<juce::XmlElement> ("extra_info")) {}

Preset::Preset (const juce::String& n, const juce::String& v, const juce::XmlElement* s,
                const juce::String& c, const juce::File& f)
    : Preset()
{
    name = n;
    vendor = v;
    category = c;
    state = copyOf (s);
    file = f;
    uid = getGeneratedUid();
}

// Delegating to the default constructor gives the copy an empty extra info element of its own;
// createXml and operator== rely on it being non-null.
Preset::Preset (const Preset& other)
    : Preset()
{
    uid = other.uid;
    name = other.name;
    vendor = other.vendor;
    category = other.category;
    version = other.version;
    state = copyOf (other.state.get());
    file = other.file;
}

Preset::~Preset() = default;

Preset Preset::clone() const
{
    // The constructor derives a uid from the fields, so the original one, which may have been read
    // from a file, is put back afterwards.
    Preset p (name, vendor, state.get(), category, file);
    p.uid = uid;
    return p;
}

Preset Preset::loadFromFile (const juce::File& source)
{
    Preset p;
    p.file = source;

    if (source.getFullPathName().isEmpty() || ! source.existsAsFile() || source.getSize() > maxFileSize)
        return p;

    juce::MemoryBlock bytes;
    if (! source.loadFileAsData (bytes) && bytes.isEmpty())
        return p;

    p.readText (readStateText (bytes.getData(), bytes.getSize()), true);
    return p;
}

Preset Preset::loadFromMemory (const void* data, size_t numBytes)
{
    Preset p;
    p.readText (readStateText (data, numBytes), false);
    return p;
}

std::unique_ptr<Preset> Preset::fromXml (const juce::XmlElement* element)
{
    auto p = std::make_unique<Preset>();
    p->readXml (element, true);
    return p;
}

void Preset::readText (const juce::String& text, bool requirePlugin)
{
    if (text.isEmpty())
        return;

    const auto element = parseStateXml (text);
    readXml (element.get(), requirePlugin);
}

void Preset::readXml (const juce::XmlElement* e, bool requirePlugin)
{
    if (e == nullptr || ! e->hasTagName ("Preset"))
        return;

    name = e->getStringAttribute ("name");
    if (name.isEmpty())
        return;

    if (requirePlugin && e->getStringAttribute ("plugin") != pluginName)
        return;

    vendor = e->getStringAttribute ("vendor");
    if (vendor.isEmpty())
        return;

    category = e->getStringAttribute ("category");

    const auto versionText = e->getStringAttribute ("version");
    if (versionText.isEmpty())
        return;
    version = cmn::VersionNumber::fromString (versionText);

    // A record read from disk keeps the path it was read from: the attribute may name any
    // file, on any machine.
    if (file == juce::File())
    {
        const auto presetFile = e->getStringAttribute ("preset_file");
        if (presetFile.isNotEmpty() && juce::File::isAbsolutePath (presetFile) && juce::File (presetFile).existsAsFile())
            file = juce::File (presetFile);
    }

    // This comes after the file is settled, because a derived uid also hashes the path.
    uid = e->getStringAttribute ("uid");
    if (uid.isEmpty())
        uid = getGeneratedUid();

    if (auto* extra = e->getChildByName ("extra_info"))
        extraInfo = std::make_unique<juce::XmlElement> (*extra);

    // The first child is taken as the state whatever its tag, which relies on createXml adding the
    // state ahead of extra_info. Its plugin attribute is rewritten when it differs, as it can in a
    // preset read with requirePlugin off.
    if (auto* first = e->getFirstChildElement())
    {
        state = std::make_unique<juce::XmlElement> (*first);
        if (state->getStringAttribute ("plugin") != pluginName)
            state->setAttribute ("plugin", pluginName);
    }
}

std::unique_ptr<juce::XmlElement> Preset::createXml() const
{
    if (state == nullptr)
        return nullptr;

    auto e = std::make_unique<juce::XmlElement> ("Preset");
    e->setAttribute ("uid", uid);
    e->setAttribute ("name", name);
    e->setAttribute ("plugin", pluginName);
    e->setAttribute ("vendor", vendor);
    e->setAttribute ("category", category);
    e->setAttribute ("version", version.toString());
    e->setAttribute ("preset_file", file == juce::File() ? juce::String() : file.getFullPathName());
    e->addChildElement (new juce::XmlElement (*state));
    e->addChildElement (new juce::XmlElement (*extraInfo));
    return e;
}

bool Preset::writeToFile (const juce::File& target)
{
    // The record takes the new path even when a later step fails; its uid is left as it was.
    file = target;

    auto element = createXml();
    if (element == nullptr || target == juce::File() || target.isDirectory())
        return false;

    if (! kvb::AppFolders::makeFolder (target.getParentDirectory()))
        return false;

    // The path is dropped from what goes to disk, since loadFromFile takes it from where the file
    // actually lies.
    element->removeAttribute ("preset_file");

    juce::MemoryBlock blob;
    writeStateBlob (*element, blob);

    // The inner block closes the stream before the temporary file replaces the target; a file
    // still open could block that on Windows.
    juce::TemporaryFile temp (target);
    {
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
            return false;

        out.write (blob.getData(), blob.getSize());
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return temp.overwriteTargetFileWithTemporary();
}

juce::String Preset::getGeneratedUid() const
{
    const auto text = name + vendor + category + file.getFullPathName() + "_idpepper";
    // The 32 hex digits are cut at 8, 12, 16 and 20, giving groups of 8, 4, 4, 4 and 12. Changing
    // the hashed text would give new uids to presets whose file stores none.
    const auto hex = juce::MD5 (text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString().toUpperCase();
    return "{" + hex.substring (0, 8) + "-" + hex.substring (8, 12) + "-" + hex.substring (12, 16) + "-"
           + hex.substring (16, 20) + "-" + hex.substring (20, 32) + "}";
}

bool Preset::operator== (const Preset& other) const
{
    // A record without state equals nothing, itself included.
    if (state == nullptr)
        return false;

    if (name != other.name || vendor != other.vendor || category != other.category || version != other.version)
        return false;

    if (other.state == nullptr || ! state->isEquivalentTo (other.state.get(), true))
        return false;

    return extraInfo->isEquivalentTo (other.extraInfo.get(), true);
}
} // namespace kvb
