/*
 * An address becomes a name in three steps: dladdr finds the loaded module, the module's file is
 * parsed into a sorted SymbolTable, and a binary search finds the function covering the address.
 * Tables are cached by path for the life of the process, behind one mutex, so a file is parsed
 * once. A file that cannot be read or parsed leaves an empty table, cached as well, and its
 * addresses get the "?" form.
 */
#include "support/CodeSymbols.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kztest
{
namespace
{
struct Symbol
{
    std::uintptr_t start = 0, size = 0;
    juce::String name;
};

/** The function symbols of one ELF file, sorted by address. */
struct SymbolTable
{
    bool absolute = false; // an executable linked at fixed addresses
    std::vector<Symbol> symbols;

    explicit SymbolTable (const juce::File& file)
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data) || data.getSize() < sizeof (Elf64_Ehdr))
            return;

        const auto* bytes = static_cast<const char*> (data.getData());
        const auto size = data.getSize();
        const auto* header = reinterpret_cast<const Elf64_Ehdr*> (bytes);
        // The section table must end inside the file before any of it is read.
        if (std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64
            || header->e_shoff + (std::size_t) header->e_shnum * sizeof (Elf64_Shdr) > size)
            return;
        absolute = header->e_type == ET_EXEC;

        const auto* sections = reinterpret_cast<const Elf64_Shdr*> (bytes + header->e_shoff);
        for (int i = 0; i < header->e_shnum; ++i)
        {
            const auto& table = sections[i];
            if (table.sh_type != SHT_SYMTAB || table.sh_link >= header->e_shnum)
                continue;
            const auto& strings = sections[table.sh_link];
            if (table.sh_offset + table.sh_size > size || strings.sh_offset + strings.sh_size > size)
                continue;

            const auto* entries = reinterpret_cast<const Elf64_Sym*> (bytes + table.sh_offset);
            for (std::size_t n = 0; n < table.sh_size / sizeof (Elf64_Sym); ++n)
            {
                const auto& s = entries[n];
                // Undefined symbols, such as imports, have the value 0 and no code in this file.
                if (ELF64_ST_TYPE (s.st_info) != STT_FUNC || s.st_value == 0 || s.st_name >= strings.sh_size)
                    continue;
                symbols.push_back ({ (std::uintptr_t) s.st_value, (std::uintptr_t) s.st_size,
                                     demangle (bytes + strings.sh_offset + s.st_name) });
            }
        }
        // find() searches by start address and relies on this order.
        std::sort (symbols.begin(), symbols.end(), [] (const Symbol& a, const Symbol& b) { return a.start < b.start; });
    }

    const Symbol* find (std::uintptr_t address) const
    {
        auto after = std::upper_bound (symbols.begin(), symbols.end(), address,
                                       [] (std::uintptr_t a, const Symbol& s) { return a < s.start; });
        // Zero-sized symbols count as one byte long and are stepped over. With symbols at 0x100
        // (size 0x20) and 0x110 (size 0), address 0x118 misses the second and lands in the first,
        // which ends at 0x120. A sized symbol that misses ends the search, so 0x130 gives null.
        while (after != symbols.begin())
        {
            --after;
            if (address < after->start + std::max<std::uintptr_t> (after->size, 1))
                return &*after;
            if (after->size > 0)
                break;
        }
        return nullptr;
    }

    static juce::String demangle (const char* name)
    {
        int status = 0;
        // The demangler's buffer comes from malloc, so free releases it. Names it rejects, such as
        // plain C ones, are kept as they are.
        std::unique_ptr<char, decltype (&std::free)> readable (abi::__cxa_demangle (name, nullptr, nullptr, &status), &std::free);
        return status == 0 && readable != nullptr ? juce::String (readable.get()) : juce::String (name);
    }
};

extern "C" char __executable_start;
} // namespace

juce::String functionAt (const void* address)
{
    static std::mutex mutex;
    static std::map<juce::String, std::unique_ptr<SymbolTable>> tables;

    Dl_info info {};
    if (dladdr (address, &info) == 0 || info.dli_fbase == nullptr)
        return "? " + juce::String::toHexString ((juce::pointer_sized_int) address);

    // The program itself may carry no usable path in its link map.
    const auto isProgram = info.dli_fbase == static_cast<void*> (&__executable_start)
                           || info.dli_fname == nullptr || *info.dli_fname == 0;
    const auto path = isProgram ? juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName() : juce::String (info.dli_fname);

    // Held until the return, since the map and the table are used up to then.
    const std::lock_guard<std::mutex> lock (mutex);
    auto& table = tables[path];
    if (table == nullptr)
        table = std::make_unique<SymbolTable> (juce::File (path));

    // Symbol values in a shared object or position-independent program count from its load base:
    // 0x7f0000001234 in a module at 0x7f0000000000 becomes 0x1234. Fixed-address programs already
    // store run-time addresses.
    const auto offset = (std::uintptr_t) address - (table->absolute ? 0 : (std::uintptr_t) info.dli_fbase);
    if (const auto* symbol = table->find (offset))
        return symbol->name;
    return "? " + juce::File (path).getFileName() + "+" + juce::String::toHexString ((juce::pointer_sized_int) offset);
}
} // namespace kztest
