#pragma once

// Helpers shared by the tests of the relay I/O library.
#include "switchio/RelayClock.h"

#include "fwk/cClock.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "fwktest/TempDir.h"
#include "treekit/xml.h"

#include <libxml/tree.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace switchtest {

// Collects the trace records written while it lives.
class TraceLog {
public:
    TraceLog() : m_previous(fwk::fwk_RegisterTraceObserver(&Record)) { Entries().clear(); }
    ~TraceLog() { fwk::fwk_RegisterTraceObserver(m_previous); }
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // "MODULE id level text" of every record, in order.
    static std::vector<std::string>& Entries() {
        static std::vector<std::string> entries;
        return entries;
    }
    static bool Has(const std::string& line) {
        for (const std::string& entry : Entries()) {
            if (entry == line) {
                return true;
            }
        }
        return false;
    }
    // Whether any record of that module and id was written.
    static bool HasId(const std::string& module, const std::string& id) {
        for (const std::string& entry : Entries()) {
            if (entry.rfind(module + " " + id + " ", 0) == 0) {
                return true;
            }
        }
        return false;
    }

private:
    static bool Record(const fwk::cTraceEntry& entry) {
        Entries().push_back(entry.module + " " + entry.id + " " + std::to_string(entry.level) +
                            " " + entry.text);
        return true;
    }
    fwk::AuditRecordLogFunc m_previous;
};

// The test owns the clock for its whole life, starting at a fixed wall time.
class ManualClock {
public:
    static constexpr long long kStartMs = 1767225600000LL; // 2026-01-01T00:00:00Z
    ManualClock() { fwk::cClock::Set(kStartMs); }
    ~ManualClock() { fwk::cClock::Release(); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    void Advance(long long ms) { fwk::cClock::Advance(ms); }
};

// The boot id that the relay status files' clock records name, from a file of the test's
// own for as long as it lives; Boot starts another boot, Remove one whose id cannot be read.
class BootIdFile {
public:
    explicit BootIdFile(const std::string& id = "boot-1") {
        fwk::fwkProperties().SetStringForKey("switchio.boot-id-file", Path());
        Boot(id);
    }
    ~BootIdFile() {
        fwk::fwkProperties().RemoveKey("switchio.boot-id-file");
        switchIO::ReadBootIdAgain();
    }
    BootIdFile(const BootIdFile&) = delete;
    BootIdFile& operator=(const BootIdFile&) = delete;
    void Boot(const std::string& id) const {
        std::ofstream(Path()) << id << "\n";
        switchIO::ReadBootIdAgain();
    }
    void Remove() const {
        ::unlink(Path().c_str());
        switchIO::ReadBootIdAgain();
    }
    std::string Path() const { return m_dir.File("boot_id"); }

private:
    fwktest::TempDir m_dir;
};

// An XML document, parsed from text or holding one empty element to write into.
class XmlDoc {
public:
    explicit XmlDoc(const std::string& text = "<root/>") : m_doc(xml::xmlParseSafe(text)) {}
    ~XmlDoc() { xmlFreeDoc(m_doc); }
    XmlDoc(const XmlDoc&) = delete;
    XmlDoc& operator=(const XmlDoc&) = delete;

    xmlNode* Root() const { return xmlDocGetRootElement(m_doc); }
    // The root element's text without the XML declaration.
    std::string RootText() const {
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlNodeDump(buffer, m_doc, Root(), 0, 0);
        std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
        xmlBufferFree(buffer);
        return text;
    }

private:
    xmlDoc* m_doc;
};

// The names of an element's child elements, in order, joined by blanks.
inline std::string ChildNames(const xmlNode* node) {
    std::string names;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        names += (names.empty() ? "" : " ") + xml::xmlNodeGetName(child);
    }
    return names;
}

} // namespace switchtest
