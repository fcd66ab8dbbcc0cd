/*
 * Writes schema files into a temporary directory, loads them and checks the validator's answers.
 * Documents come from xmlParseSafe, and the last test covers files that yield no schema.
 */
#include "treekit/cXmlSchemaValidate.h"
#include "treekit/xml.h"

#include "fwktest/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <libxml/parser.h>

namespace {

// An unsignedShort ends at 65535, so 7 passes and 70000 does not; "other" is refused because the
// schema declares no such element.
const char* const kSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:element name="count" type="xs:unsignedShort"/>
</xs:schema>)";

struct SchemaCase {
    const char* document;
    bool valid;
};

class SchemaValidateTest : public ::testing::TestWithParam<SchemaCase> {};

TEST_P(SchemaValidateTest, ChecksDocumentsAgainstTheSchema) {
    fwktest::TempDir dir;
    // The unnamed stream closes at the end of the statement, so the file is complete when Init
    // reads it.
    std::ofstream(dir.File("s.xsd")) << kSchema;
    xml::cXmlSchemaValidate validator;
    ASSERT_TRUE(validator.Init(dir.File("s.xsd")));
    EXPECT_TRUE(validator.IsValid());
    xmlDoc* doc = xml::xmlParseSafe(GetParam().document);
    ASSERT_NE(nullptr, doc);
    std::string error;
    EXPECT_EQ(GetParam().valid, validator.Validate(doc, error, true));
    EXPECT_EQ(GetParam().valid, error.empty()) << error;
    xmlFreeDoc(doc);
}

INSTANTIATE_TEST_SUITE_P(Documents, SchemaValidateTest,
                         ::testing::Values(SchemaCase{"<count>7</count>", true},
                                           SchemaCase{"<count>70000</count>", false},
                                           SchemaCase{"<other/>", false}));

TEST(SchemaLoad, FileThatIsNoSchemaLoadsNothing) {
    fwktest::TempDir dir;
    std::ofstream(dir.File("bad.xsd")) << "<notaschema/>";
    xml::cXmlSchemaValidate validator;
    EXPECT_FALSE(validator.Init(dir.File("bad.xsd")));
    EXPECT_FALSE(validator.Init(dir.File("missing.xsd")));
    EXPECT_FALSE(validator.IsValid());
    std::string error;
    // The absent schema is checked first, so the null document is not looked at.
    EXPECT_FALSE(validator.Validate(nullptr, error, true));
}

} // namespace
