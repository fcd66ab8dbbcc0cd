// The XML form of the string map and the version mark.
#include "fwk/s_map_string_string.h"
#include "fwk/s_string.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <memory>

namespace {

// Owns a parsed document; the nodes reached through Root belong to it and are gone when it goes
// out of scope. Text that does not parse leaves `doc` null, which MapKeys uses as its test of
// well-formedness.
struct Doc {
    explicit Doc(const char* text = "<root/>")
        : doc(xmlReadMemory(text, static_cast<int>(std::string(text).size()), nullptr, nullptr, 0)) {}
    ~Doc() { xmlFreeDoc(doc); }
    xmlNode* Root() const { return xmlDocGetRootElement(doc); }
    xmlDoc* doc;
};

std::string Content(xmlNode* node) {
    // libxml returns a newly allocated copy of the text, which the caller must free; it is copied
    // into the string first. A null result reads as "".
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

TEST(MapXml, WritesEntriesInKeyOrderUnderDictionary) {
    fwk::s_map_string_string map;
    // Added as b, then a, so that finding "a" first shows the order comes from the keys and not
    // from insertion.
    map.SetAt(std::string("b"), std::string("2"));
    map.SetAt(std::string("a"), std::string("1 < 2"));
    Doc doc;
    // The caller supplies the element and Serialize names it: the empty name given here is
    // replaced, by "dictionary" when the name argument is null.
    xmlNode* node = xmlNewChild(doc.Root(), nullptr, BAD_CAST "", nullptr);
    ASSERT_TRUE(map.Serialize(node, nullptr));
    EXPECT_STREQ(reinterpret_cast<const char*>(node->name), "dictionary");
    xmlNode* first = xmlFirstElementChild(node);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(first->name), "a");
    // The `<` comes back as one plain character, so the value was neither cut nor escaped twice.
    EXPECT_EQ(Content(first), "1 < 2");
    EXPECT_STREQ(reinterpret_cast<const char*>(xmlNextElementSibling(first)->name), "b");

    fwk::s_map_string_string back;
    std::string reason;
    ASSERT_TRUE(back.Deserialize(node, reason));
    EXPECT_EQ(back.ToString(""), "a=1 < 2, b=2");
}

TEST(MapXml, ValuesAreLatin1InMemoryAndUtf8OnTheWire) {
    fwk::s_map_string_string map;
    // The single byte B0 is the degree sign, U+00B0, in ISO-8859-1; in UTF-8 it takes the two
    // bytes C2 B0, and reading turns them back into one.
    map.SetAt(std::string("t"), std::string("\xB0"));
    Doc doc;
    xmlNode* node = xmlNewChild(doc.Root(), nullptr, BAD_CAST "", nullptr);
    ASSERT_TRUE(map.Serialize(node, "m"));
    EXPECT_EQ(Content(xmlFirstElementChild(node)), "\xC2\xB0");

    fwk::s_map_string_string back;
    std::string reason;
    ASSERT_TRUE(back.Deserialize(node, reason));
    EXPECT_EQ(back.begin()->second.str(), "\xB0");

    // A character outside ISO-8859-1 stays as its UTF-8 bytes.
    Doc euro("<m><e>\xE2\x82\xAC</e></m>");
    fwk::s_map_string_string other;
    xmlNode* root = euro.Root();
    ASSERT_TRUE(other.Deserialize(root, reason));
    EXPECT_EQ(other.begin()->second.str(), "\xE2\x82\xAC");
}

TEST(MapXml, ReaderSkipsTextKeepsLastOfARepeatedNameAndAddsToHeldEntries) {
    // The loose text and the comment give no entries, the empty element gives an empty value, and
    // the second `a` replaces the first.
    Doc doc("<m>text<a>1</a><b/><a>2</a><!-- c --></m>");
    fwk::s_map_string_string map;
    map.SetAt(std::string("held"), std::string("x"));
    std::string reason;
    xmlNode* root = doc.Root();
    ASSERT_TRUE(map.Deserialize(root, reason));
    EXPECT_EQ(map.ToString(""), "a=2, b=, held=x");
}

TEST(MapXml, RefusesAnotherVersionAndANullNode) {
    Doc doc("<m version=\"2\"><a>1</a></m>");
    fwk::s_map_string_string map;
    std::string reason;
    xmlNode* root = doc.Root();
    EXPECT_FALSE(map.Deserialize(root, reason));
    EXPECT_EQ(reason, "invalid version");

    // 257 is 0x101, so its low byte is 1; the mark is accepted although the whole number is not 1.
    Doc accepted("<m version=\"257\"><a>1</a></m>");
    root = accepted.Root();
    EXPECT_TRUE(map.Deserialize(root, reason));

    // A null node has to be answered with false by both directions, not followed.
    xmlNode* none = nullptr;
    EXPECT_FALSE(map.Serialize(none, "x"));
    EXPECT_FALSE(map.Deserialize(none, reason));
}

struct KeyCase {
    std::string key;
    bool name; // an XML name: written; otherwise left out and the write fails
};

class MapKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(MapKeys, OnlyXmlNamesBecomeElementsAndTheDocumentStaysWellFormed) {
    fwk::s_map_string_string map;
    // A valid entry stands beside the tested key: a refused key makes the write return false, yet
    // this entry must still be written, which gives the child count of 1.
    map.SetAt(std::string("a"), std::string("1"));
    map.SetAt(GetParam().key, std::string("2"));
    Doc doc;
    xmlNode* node = xmlNewChild(doc.Root(), nullptr, BAD_CAST "", nullptr);
    EXPECT_EQ(map.Serialize(node, "m"), GetParam().name);
    EXPECT_EQ(static_cast<int>(xmlChildElementCount(node)), GetParam().name ? 2 : 1);

    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc.doc, &text, &size);
    // Parsing builds a tree of its own, so the dumped text can be freed before the result is
    // looked at.
    Doc reread(reinterpret_cast<const char*>(text));
    xmlFree(text);
    EXPECT_NE(reread.doc, nullptr) << "the written document parses";
}

// The last key is built with an explicit length of 4 to keep the zero byte inside it; taken as a
// plain C string it would end at "n", which is a valid name. "1st" fails because an XML name
// cannot begin with a digit.
INSTANTIATE_TEST_SUITE_P(
    Keys, MapKeys,
    testing::Values(KeyCase{"device-id", true}, KeyCase{"x.y_z", true}, KeyCase{"b", true},
                    KeyCase{"", false}, KeyCase{"two words", false}, KeyCase{"1st", false},
                    KeyCase{"a<b", false}, KeyCase{"a&b", false}, KeyCase{"x\"/><y", false},
                    KeyCase{std::string("n\0ul", 4), false}));

TEST(XmlDefaults, TypesWithoutAnXmlForm) {
    fwk::s_string text("x");
    Doc doc;
    xmlNode* root = doc.Root();
    std::string reason;
    // The string type has no XML form, so both directions refuse even with a valid node, and only
    // reading has a reason to report.
    EXPECT_FALSE(text.Serialize(root, "x"));
    EXPECT_FALSE(text.Deserialize(root, reason));
    EXPECT_EQ(reason, "Deserialize(xml) not implemented");
}

} // namespace
