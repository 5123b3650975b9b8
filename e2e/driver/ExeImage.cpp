/*
 * Inspects an exe as raw bytes and as a resource module, and lists where it departs from fixed
 * expectations. CheckPeHeaders walks the DOS header, NT headers, section table and import table of
 * the file's bytes, reading structures through ReadAt and translating addresses with FileOffsetOf.
 * The other two checks let Windows find the resources; the manifest text is then searched with
 * StartTags and AttributeOf, which scan plain text and do not parse XML. A check returns early
 * when what it needs next cannot be read, and otherwise gathers its problems.
 */
#include "ExeImage.h"

#include "../common/Handles.h"
#include "Text.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace e2e {
namespace {

std::string Lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Copies instead of casting, so the offset need not be aligned. The room left is found by
// subtraction because offset + sizeof(T) could wrap for a huge offset.
template <typename T> bool ReadAt(const std::string& file, size_t offset, T& value) {
    if (offset > file.size() || file.size() - offset < sizeof(T))
        return false;
    std::memcpy(&value, file.data() + offset, sizeof(T));
    return true;
}

// The file offset of a relative virtual address, through the section that holds it.
bool FileOffsetOf(const std::string& file, size_t sections, unsigned count, DWORD rva,
                  size_t& offset) {
    for (unsigned i = 0; i < count; ++i) {
        IMAGE_SECTION_HEADER section;
        if (!ReadAt(file, sections + i * sizeof(section), section))
            return false;
        // Either size can be the larger: raw data is padded to the file alignment, while a section
        // may take more room in memory than in the file.
        const DWORD size = std::max(section.Misc.VirtualSize, section.SizeOfRawData);
        if (rva >= section.VirtualAddress && rva < section.VirtualAddress + size) {
            // With a section at address 0x3000 and its raw data at 0x1800, address 0x3010 becomes
            // offset 0x1810.
            offset = rva - section.VirtualAddress + section.PointerToRawData;
            return true;
        }
    }
    return false;
}

// Collects names up to the entry whose Name is 0, which ends the table, or to the end of the file.
// Problems go into the caller's list, and the names read before one are still returned.
std::vector<std::string> ImportedDlls(const std::string& file, size_t sections, unsigned count,
                                      const IMAGE_DATA_DIRECTORY& imports,
                                      std::vector<std::string>& problems) {
    std::vector<std::string> names;
    size_t at = 0;
    if (imports.VirtualAddress == 0 ||
        !FileOffsetOf(file, sections, count, imports.VirtualAddress, at)) {
        problems.push_back("no import table");
        return names;
    }
    for (IMAGE_IMPORT_DESCRIPTOR entry; ReadAt(file, at, entry) && entry.Name;
         at += sizeof(entry)) {
        size_t name = 0;
        // The offset is computed from the section header alone, so it is checked against the
        // file's size. The name then ends at its own NUL or, at the latest, at the one std::string
        // keeps behind its data.
        if (!FileOffsetOf(file, sections, count, entry.Name, name) || name >= file.size()) {
            problems.push_back("an import names a DLL outside the file");
            break;
        }
        names.emplace_back(file.c_str() + name);
    }
    return names;
}

} // namespace

std::vector<std::string> CheckPeHeaders(const std::wstring& exe) {
    std::vector<std::string> problems;
    const std::string file = ReadFileBytes(exe);
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS32 nt;
    // The DOS header comes first because only it tells where the NT headers are. A negative
    // e_lfanew turns into a huge offset, which ReadAt refuses; a file too short for either header
    // ends here too.
    if (!ReadAt(file, 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE ||
        !ReadAt(file, static_cast<size_t>(dos.e_lfanew), nt) || nt.Signature != IMAGE_NT_SIGNATURE)
        return {"not a PE file"};
    char line[96];
    if (nt.FileHeader.Machine != IMAGE_FILE_MACHINE_I386) {
        std::snprintf(line, sizeof(line), "machine 0x%04X, not i386", nt.FileHeader.Machine);
        problems.push_back(line);
    }
    if (nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
        std::snprintf(line, sizeof(line), "optional header magic 0x%03X, not PE32",
                      nt.OptionalHeader.Magic);
        problems.push_back(line);
        return problems; // the rest of the header is laid out otherwise
    }
    if (nt.OptionalHeader.Subsystem != IMAGE_SUBSYSTEM_WINDOWS_GUI)
        problems.push_back("subsystem " + std::to_string(nt.OptionalHeader.Subsystem) +
                           ", not the GUI");
    // The section table follows the optional header, whose size is the one the file states, not
    // that of the struct. With e_lfanew 0x80 and a size of 0xE0 it starts at 0x80 + 0x18 + 0xE0 =
    // 0x178.
    const size_t sections = static_cast<size_t>(dos.e_lfanew) +
                            offsetof(IMAGE_NT_HEADERS32, OptionalHeader) +
                            nt.FileHeader.SizeOfOptionalHeader;
    for (const std::string& dll :
         ImportedDlls(file, sections, nt.FileHeader.NumberOfSections,
                      nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT], problems)) {
        // Windows ignores the case of DLL names, so the test does too. A prefix is enough because
        // the names go on with variants: libgcc_s_dw2-1.dll matches libgcc.
        const std::string lower = Lowered(dll);
        if (lower.starts_with("libgcc") || lower.starts_with("libstdc++") ||
            lower.starts_with("libwinpthread"))
            problems.push_back("imports " + dll + ", so it is not self-contained");
    }
    return problems;
}

std::vector<std::string> StartTags(const std::string& xml, const std::string& name) {
    std::vector<std::string> tags;
    for (size_t open = xml.find('<'); open != std::string::npos; open = xml.find('<', open + 1)) {
        // The name ends at whitespace, '>' or '/'. A closing tag starts with the slash, so its
        // name comes out empty and does not match.
        size_t end = open + 1;
        while (end < xml.size() && !std::isspace(static_cast<unsigned char>(xml[end])) &&
               xml[end] != '>' && xml[end] != '/')
            ++end;
        std::string qualified = xml.substr(open + 1, end - open - 1);
        // Only the part after a namespace prefix is compared: asmv3:trustInfo matches trustInfo.
        const size_t colon = qualified.find(':');
        if ((colon == std::string::npos ? qualified : qualified.substr(colon + 1)) != name)
            continue;
        const size_t close = xml.find('>', end);
        // With no '>' left in the text, no later tag can be complete either.
        if (close == std::string::npos)
            break;
        tags.push_back(xml.substr(open, close - open + 1));
    }
    return tags;
}

// Tries each occurrence of the name until one is a whole attribute: whitespace before it, then an
// equals sign and a quoted value, with spaces allowed around the sign. Given typename="x" name='y'
// and asked for name, it skips the first hit, which follows an e, and returns y. An attribute with
// an empty value also returns an empty string; `found` tells that from a missing one.
std::string AttributeOf(const std::string& tag, const std::string& name, bool& found) {
    found = false;
    for (size_t at = tag.find(name); at != std::string::npos; at = tag.find(name, at + 1)) {
        const bool startsWord = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
        size_t eq = at + name.size();
        while (eq < tag.size() && std::isspace(static_cast<unsigned char>(tag[eq])))
            ++eq;
        if (!startsWord || eq >= tag.size() || tag[eq] != '=')
            continue;
        size_t quote = eq + 1;
        while (quote < tag.size() && std::isspace(static_cast<unsigned char>(tag[quote])))
            ++quote;
        if (quote >= tag.size() || (tag[quote] != '"' && tag[quote] != '\''))
            continue;
        // The value ends at the kind of quote that opened it, so the other kind may stand inside
        // it.
        const size_t end = tag.find(tag[quote], quote + 1);
        if (end == std::string::npos)
            continue;
        found = true;
        return tag.substr(quote + 1, end - quote - 1);
    }
    return {};
}

std::vector<std::string> CheckManifest(const std::wstring& exe) {
    // Mapped as data only: none of the exe's code runs and its imports are not loaded.
    UniqueLibrary module(LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!module)
        return {"cannot load the exe as a data file"};
    HRSRC resource = FindResourceW(module.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
    HGLOBAL loaded = resource ? LoadResource(module.get(), resource) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return {"no manifest resource 1 of type RT_MANIFEST"};
    // A resource need not end in a NUL, so its length comes from SizeofResource. The copy also
    // makes the text independent of the mapped module.
    const std::string xml(static_cast<const char*>(data), SizeofResource(module.get(), resource));

    std::vector<std::string> problems;
    bool found = false;
    bool controls = false;
    for (const std::string& dependent : StartTags(xml, "dependentAssembly")) {
        const size_t from = xml.find(dependent);
        // Searched without the leading slash so that a closing tag with a namespace prefix is
        // found as well. It begins behind the start tag, whose own end could match the same text.
        const size_t to = xml.find("dependentAssembly>", from + dependent.size());
        for (const std::string& identity :
             StartTags(xml.substr(from, to == std::string::npos ? std::string::npos : to - from),
                       "assemblyIdentity"))
            controls = controls || (AttributeOf(identity, "name", found) ==
                                        "Microsoft.Windows.Common-Controls" &&
                                    AttributeOf(identity, "version", found) == "6.0.0.0");
    }
    if (!controls)
        problems.push_back("no dependency on Microsoft.Windows.Common-Controls 6.0.0.0");
    const std::vector<std::string> levels = StartTags(xml, "requestedExecutionLevel");
    if (levels.size() != 1) {
        problems.push_back(std::to_string(levels.size()) + " requestedExecutionLevel elements");
    } else {
        // A missing attribute comes back empty, differs from the expected value and is reported as
        // "", so `found` needs no test here.
        if (const std::string level = AttributeOf(levels[0], "level", found); level != "asInvoker")
            problems.push_back("execution level \"" + level + "\", not asInvoker");
        if (const std::string ui = AttributeOf(levels[0], "uiAccess", found); ui != "false")
            problems.push_back("uiAccess \"" + ui + "\", not false");
    }
    // In lower case this one search covers both dpiAware and dpiAwareness.
    if (Lowered(xml).find("dpiaware") != std::string::npos)
        problems.push_back("it declares DPI awareness");
    return problems;
}

std::vector<std::string> CheckVersionResource(const std::wstring& exe,
                                              const std::wstring& product) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    // VerQueryValueW hands out pointers into this buffer, so it must outlive `translation` and
    // `name`.
    std::vector<BYTE> info(size);
    if (size == 0 || !GetFileVersionInfoW(exe.c_str(), 0, size, info.data()))
        return {"no version resource"};
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof(Translation))
        return {"the version resource has no translation"};
    wchar_t query[64];
    // Strings are filed under language and code page as hexadecimal digits: 0x0409 and 0x04B0 give
    // the block 040904b0. Only the first translation listed is used.
    std::swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\ProductName", translation->language,
                  translation->codePage);
    wchar_t* name = nullptr;
    if (!VerQueryValueW(info.data(), query, reinterpret_cast<void**>(&name), &length) || !name)
        return {"the version resource has no ProductName"};
    if (std::wstring(name) != product)
        return {"ProductName is " + Printable(name) + ", not " + Printable(product)};
    return {};
}

} // namespace e2e
