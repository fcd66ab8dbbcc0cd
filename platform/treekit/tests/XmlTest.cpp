// The XML node helpers and the parser that reads documents from outside.
#include "fwktest/MalformedXml.h"
#include "fwktest/TempDir.h"
#include "treekit/xml.h"

#include <gtest/gtest.h>

#include <libxml/xmlerror.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

TEST(XmlHelpers, BuildAndReadElements) {
    xmlDoc* doc = xmlNewDoc(BAD_CAST "1.0");
    xmlNode* root = xmlNewNode(nullptr, BAD_CAST "x");
    xmlDocSetRootElement(doc, root);
    xml::xmlNodeSetName(root, "relay-status");
    xml::xmlNodeAddAttr(root, "encoding", "b64");
    xmlNode* child = xml::xmlNodeAddChild(root, "relayName", "relay_s1 & <more>");

    std::string text;
    EXPECT_TRUE(xml::xmlNodeGetContentByName(child, text, "relayName"));
    EXPECT_EQ(text, "relay_s1 & <more>");
    EXPECT_FALSE(xml::xmlNodeGetContentByName(child, text, "priority"));
    EXPECT_FALSE(xml::xmlNodeGetContentByName(nullptr, text, "relayName"));
    EXPECT_TRUE(xml::xmlAttrGetContentByName(root, text, "encoding"));
    EXPECT_EQ(text, "b64");
    EXPECT_FALSE(xml::xmlAttrGetContentByName(root, text, "missing"));
    EXPECT_EQ(xml::xmlNodeGetName(root), "relay-status");
    EXPECT_EQ(xml::xmlNodeAddChild(nullptr, "a", "b"), nullptr);

    const std::string written = xml::xmlDocToString(doc);
    EXPECT_NE(written.find("<relayName>relay_s1 &amp; &lt;more&gt;</relayName>"), std::string::npos);
    xmlFreeDoc(doc);
}

TEST(XmlParseSafe, RefusesMalformedText) {
    EXPECT_EQ(xml::xmlParseSafe(""), nullptr);
    EXPECT_EQ(xml::xmlParseSafe("<a><b></a>"), nullptr);
}

TEST(XmlParseSafe, RefusesDocumentsWithADtd) {
    fwktest::TempDir dir;
    std::ofstream(dir.File("secret")) << "SECRET";
    const std::string text = "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + dir.File("secret") +
                             "\"><!ENTITY w \"WORD\">]><a>&e;&w;</a>";
    EXPECT_EQ(xml::xmlParseSafe(text), nullptr);
    EXPECT_EQ(xml::xmlParseSafe("<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/x.dtd\"><a/>"), nullptr);

    xmlDoc* plain = xml::xmlParseSafe("<a>text</a>");
    ASSERT_NE(plain, nullptr);
    xmlFreeDoc(plain);
}

// Indentation is no content: an indented document reads as its compact form, while
// blank text that is an element's whole content stays.
TEST(XmlParseSafe, ReadsIndentedDocumentsAsCompactOnes) {
    xmlDoc* doc = xml::xmlParseSafe("<a>\n  <b x=\"1\"> </b>\n  <c>\n    <d>t</d>\n  </c>\n</a>\n");
    ASSERT_NE(doc, nullptr);
    xmlNode* root = xmlDocGetRootElement(doc);
    std::string text;
    xmlNode* b = root->children;
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(xml::xmlNodeGetContentByName(b, text, "b"));
    EXPECT_EQ(text, " ");
    ASSERT_NE(b->next, nullptr);
    EXPECT_EQ(xml::xmlNodeGetName(b->next), "c");
    EXPECT_EQ(b->next->next, nullptr);
    EXPECT_EQ(xml::xmlNodeGetName(b->next->children), "d");
    EXPECT_EQ(b->next->children->next, nullptr);
    xmlFreeDoc(doc);
}

// A document past a bound is refused where the bound is passed: the parser never
// reaches what follows (an undeclared entity there would be reported), however the
// text before hides its markup from anything but the parser.
struct Bounded {
    std::string name;
    std::string text;
    bool within;
    bool tailReached;
};
void PrintTo(const Bounded& c, std::ostream* out) { *out << c.name; }

// The errors libxml2 reports during one parse.
class ParserErrors {
public:
    ParserErrors() { xmlSetStructuredErrorFunc(this, Record); }
    ~ParserErrors() { xmlSetStructuredErrorFunc(nullptr, nullptr); }
    bool Has(int code) const {
        return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
    }
    std::size_t Count() const { return m_codes.size(); }

private:
    static void Record(void* self, xmlError* error) {
        static_cast<ParserErrors*>(self)->m_codes.push_back(error->code);
    }
    std::vector<int> m_codes;
};

class XmlBounds : public testing::TestWithParam<Bounded> {};

TEST_P(XmlBounds, AreCountedByTheParserWhichStopsAtTheFirstPastThem) {
    const Bounded& c = GetParam();
    ParserErrors errors;
    xmlDoc* doc = xml::xmlParseSafe(c.text);
    EXPECT_EQ(doc != nullptr, c.within);
    xmlFreeDoc(doc);
    EXPECT_EQ(errors.Has(XML_ERR_UNDECLARED_ENTITY), c.tailReached);
}

const char* const kTail = "&tail;";

// `count` attributes of distinct names, the last one's value `last`.
std::string Attributes(std::size_t count, const std::string& last = "v") {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += " a" + std::to_string(i) + "=\"" + (i + 1 < count ? "v" : last) + "\"";
    }
    return text;
}

// Nested elements declaring `count` namespaces in all, as many on each as one may.
std::string Nested(std::size_t count) {
    std::string open;
    std::string close;
    for (std::size_t i = 0; i < count; i += xml::kMaxAttributesPerElement) {
        open += "<n";
        for (std::size_t j = i; j < std::min(count, i + xml::kMaxAttributesPerElement); ++j) {
            open += " xmlns:p" + std::to_string(j) + "=\"urn:p" + std::to_string(j) + "\"";
        }
        open += ">";
        close += "</n>";
    }
    return open + close;
}

std::vector<Bounded> BoundedCases() {
    // Markup that holds a quote: a text pre-scan taking it for the start of an
    // attribute value would lose count of everything after it.
    const std::vector<std::pair<std::string, std::string>> hiders = {
        {"Plain", ""},
        {"BehindAComment", "<!--\"-->"},
        {"BehindACdataSection", "<![CDATA[\"]]>"},
        {"BehindAProcessingInstruction", "<?pi \"?>"},
    };
    std::vector<Bounded> cases;
    for (const auto& [hiding, hider] : hiders) {
        // The root, and the hiding node when there is one.
        const std::size_t made = hider.empty() ? 1 : 2;
        const std::string open = "<r>" + hider;
        auto add = [&](const std::string& what, const std::string& body, bool past) {
            cases.push_back(
                {what + hiding, open + body + (past ? kTail : "") + "</r>", !past, false});
        };
        std::string elements;
        for (std::size_t i = made; i < xml::kMaxNodes; ++i) {
            elements += "<b/>";
        }
        add("NodesAtTheBound", elements, false);
        add("OneNodeMore", elements + "<b/>", true);

        const std::size_t full = xml::kMaxAttributes / xml::kMaxAttributesPerElement;
        std::string attributed;
        for (std::size_t i = 0; i < full; ++i) {
            attributed += "<b" + Attributes(xml::kMaxAttributesPerElement) + "/>";
        }
        add("AttributesAtTheBound", attributed, false);
        add("OneAttributeMore", attributed + "<b a=\"v\"/>", true);

        add("AttributesOfOneElementAtTheBound",
            "<b" + Attributes(xml::kMaxAttributesPerElement) + "/>", false);
        add("OneAttributeOfOneElementMore",
            "<b" + Attributes(xml::kMaxAttributesPerElement + 1) + "/>", true);
        std::string declarations;
        for (std::size_t i = 0; i <= xml::kMaxAttributesPerElement; ++i) {
            declarations += " xmlns:p" + std::to_string(i) + "=\"urn:p" + std::to_string(i) + "\"";
        }
        add("OneNamespaceDeclarationOfOneElementMore", "<b" + declarations + "/>", true);
        // Far more than the bound on one element: libxml2 would compare each with
        // every other once the tag ends. The parse stops within the tag, long before
        // its last attribute, which holds the tail.
        std::string runaway = "<b" + Attributes(30000, kTail) + "/>";
        add("ThirtyThousandAttributesOfOneElement", runaway, true);
        std::string manyDeclarations = "<b";
        for (int i = 0; i < 30000; ++i) {
            manyDeclarations += " xmlns:p" + std::to_string(i) + "=\"urn:p\"";
        }
        add("ThirtyThousandNamespaceDeclarationsOfOneElement",
            manyDeclarations + " a=\"" + kTail + "\"/>", true);
        add("NamespacesInScopeAtTheBound", Nested(xml::kMaxNamespacesInScope), false);
        add("OneNamespaceInScopeMore", Nested(xml::kMaxNamespacesInScope + 1), true);
        // An element of an undeclared prefix: one error that is not fatal.
        std::string undeclared;
        for (std::size_t i = 0; i < xml::kMaxReports; ++i) {
            undeclared += "<x:b/>";
        }
        add("ReportsAtTheBound", undeclared, false);
        add("OneReportMore", undeclared + "<x:b/>", true);
    }
    cases.push_back(
        {"EqualSignsInTextAreNoAttributes", "<a>" + std::string(40000, '=') + "</a>", true, false});
    // Declarations leave the scope with their element.
    cases.push_back(
        {"NamespacesOfClosedElementsLeaveTheScope",
         "<a>" + Nested(xml::kMaxNamespacesInScope) + Nested(xml::kMaxNamespacesInScope) + "</a>",
         true, false});
    cases.push_back({"NamespacesOfOpenElementsCountForEachAlone",
                     "<a" + Attributes(20) + " xmlns:x=\"urn:x\"><b xmlns:y=\"urn:y\"" +
                         Attributes(31) + "/></a>",
                     true, false});
    // The check itself: a tail within the bounds is reached, and refused.
    cases.push_back(
        {"ATailWithinTheBoundsIsReached", std::string("<r>") + kTail + "</r>", false, true});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlBounds, testing::ValuesIn(BoundedCases()),
                         [](const auto& info) { return info.param.name; });

// Bodies as large as a request's may be, each faulty from its first bytes on (most
// repeat their fault to the end, 24,000 to 87,000 times), or past the bound of
// namespaces in scope early. libxml2 reads on after a fatal error and reports each
// fault it meets (copying, in a comment, all the comment holds so far into each
// report): seconds for one body. The parse ends at the first: what the parser already
// holds of the text (about a kilobyte) may still be reported, nothing after it.
class MalformedBodies : public testing::TestWithParam<fwktest::MalformedXml> {};

TEST_P(MalformedBodies, AreRefusedAtTheirFirstFault) {
    ParserErrors errors;
    xmlDoc* doc = xml::xmlParseSafe(GetParam().text);
    EXPECT_EQ(doc, nullptr);
    xmlFreeDoc(doc);
    EXPECT_LT(errors.Count(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedBodies,
                         testing::ValuesIn(fwktest::MalformedDocuments(256 * 1024)),
                         [](const auto& info) { return info.param.name; });

} // namespace
