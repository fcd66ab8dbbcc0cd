/*
 * Builds a fixed set of XML documents with faults, each wrapped in the caller's prefix and suffix.
 * The repeating ones are padded with one faulty unit to nearly the wanted size; the nested
 * namespace document has its own fixed size.
 */
#include "fwktest/MalformedXml.h"

namespace fwktest {

namespace {
// `head`, then `unit` as often as fits, then `tail`, all within `size` bytes.
std::string Repeated(std::size_t size, const std::string& head, const std::string& unit,
                     const std::string& tail) {
    // With size 20, "<r>", "]]>" and "</r>", four units fit and the result has 19 bytes. Head and
    // tail are returned even when `size` is too small for them.
    std::string text = head;
    while (text.size() + unit.size() + tail.size() <= size) {
        text += unit;
    }
    return text + tail;
}

std::string DeepNamespaces() {
    std::string open;
    std::string close;
    for (int depth = 0; depth < 255; ++depth) {
        open += "<e";
        for (int i = 0; i < 32; ++i) {
            // Depth and index together make each prefix unique, so inner elements add declarations
            // instead of redefining outer ones. As the end tags all come last, 255 * 32 = 8160 are
            // in scope at the innermost element.
            const std::string n = std::to_string(depth) + "_" + std::to_string(i);
            open += " xmlns:p" + n + "=\"urn:n" + n + "\"";
        }
        open += ">";
        close += "</e>";
    }
    return open + close;
}
} // namespace

std::vector<MalformedXml> MalformedDocuments(std::size_t size, const std::string& prefix,
                                             const std::string& suffix) {
    // `size` must be at least the length of prefix and suffix together, as the unsigned
    // subtraction would wrap around.
    const std::size_t room = size - prefix.size() - suffix.size();
    const std::vector<MalformedXml> documents = {
        {"DoubleHyphensEndingComments", Repeated(room, "<r>", "<!----->", "</r>")},
        {"DoubleHyphensInComments", Repeated(room, "<r>", "<!--a--b-->", "</r>")},
        {"NulCharacterReferences", Repeated(room, "<r>", "&#0;", "</r>")},
        {"CdataEndsInText", Repeated(room, "<r>", "]]>", "</r>")},
        {"EndTagMismatchFirst", Repeated(room, "<r></x>", "<b>t</b>", "</r>")},
        {"DeepNamespaceDeclarations", DeepNamespaces()},
        {"UndeclaredPrefixes", Repeated(room, "<r>", "<x:b/>", "</r>")},
        {"NamespaceNamesThatAreNoUris", Repeated(room, "<r>", "<b xmlns:y=\"no uri\"/>", "</r>")},
    };
    std::vector<MalformedXml> wrapped;
    for (const MalformedXml& document : documents) {
        wrapped.push_back({document.name, prefix + document.text + suffix});
    }
    return wrapped;
}

} // namespace fwktest
