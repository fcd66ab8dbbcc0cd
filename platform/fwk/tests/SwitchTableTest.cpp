// The switch-table value types.
#include "fwk/s_swt_switchhandler.h"
#include "fwktest/Bytes.h"

#include <gtest/gtest.h>

namespace {

// Tests the switch-table types by their byte form, their text form and their behaviour on damaged
// input. Action and Handler build fully filled values, which the tests put into lists, serialize
// and read back. Wrong versions are refused with the target unchanged, whereas an element cut
// short is kept with the fields read so far.
fwk::s_swt_action Action(const char* type) {
    fwk::s_swt_action action;
    action.type = type;
    action.duration = "30m";
    action.activationDelay = "0s";
    action.minutes = "0";
    action.hours = "6";
    action.days = "*";
    action.months = "*";
    action.weekday = "1-5";
    return action;
}

// The order of the two actions matters: the round trip expects "off" to be last, and other tests
// rely on there being two.
fwk::s_swt_switchhandler Handler() {
    fwk::s_swt_switchhandler handler;
    handler.type = "relay_s1";
    handler.priority = "2";
    handler.actions.push_back(Action("on"));
    handler.actions.push_back(Action("off"));
    return handler;
}

TEST(SwitchTable, HandlerListRoundTrips) {
    fwk::s_list_swt_switchhandler list;
    list.push_back(Handler());
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(list.Serialize(buffer));

    fwk::s_list_swt_switchhandler back;
    ASSERT_TRUE(back.Deserialize(buffer));
    // Comparing the serialized bytes covers the fields of all nested actions at once.
    EXPECT_EQ(fwktest::HexOf(back), fwktest::HexOf(list));
    EXPECT_EQ(back.front().actions.back().type.str(), "off");
}

TEST(SwitchTable, EmptyHandlerListIsItsHeaderAndACountOfZero) {
    fwk::s_list_swt_switchhandler list;
    EXPECT_EQ(fwktest::HexOf(list), "01 00 01 00 00 00");
    EXPECT_EQ(list.ToString(""), "");
}

TEST(SwitchTable, TextForms) {
    EXPECT_EQ(Action("on").ToString("SI"),
              "action-type=on, action-duration=30m, action-delay=0s, minutes=0, hours=6, days=*, months=*, "
              "weekday=1-5");
    fwk::s_swt_switchhandler handler;
    handler.type = "power_4";
    // Unset fields still print their key with nothing after the equals sign, so the text keeps its
    // shape.
    EXPECT_EQ(handler.ToString(""), "switchhandler-type=power_4, switchhandler-priority=, action-list=");
}

TEST(SwitchTable, WrongVersionsLeaveTheObjectsAsTheyWere) {
    fwk::s_list_swt_switchhandler list;
    list.push_back(Handler());
    // Apart from the leading 2 in place of 1, these are the bytes of a valid empty list. Without
    // the version test the read would succeed and empty the list.
    fwk::cSerializeBuffer listBytes = fwktest::FromHex("02 00 01 00 00 00");
    EXPECT_FALSE(list.Deserialize(listBytes));
    EXPECT_EQ(list.size(), 1u);

    fwk::s_swt_switchhandler handler = Handler();
    fwk::cSerializeBuffer handlerBytes = fwktest::FromHex("03 00");
    EXPECT_FALSE(handler.Deserialize(handlerBytes));
    EXPECT_EQ(handler.actions.size(), 2u);
}

TEST(SwitchTable, AFailingElementIsKeptAndTheListReadSucceeds) {
    fwk::s_list_swt_action list;
    list.push_back(Action("on"));
    fwk::cSerializeBuffer whole;
    list.Serialize(whole);
    // Cut the last string short: the action reads as far as it can.
    fwk::cSerializeBuffer cut(whole.Data(), whole.Size() - 2);
    fwk::s_list_swt_action back;
    EXPECT_TRUE(back.Deserialize(cut));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.front().type.str(), "on");
    // Of the three characters of "1-5" one is left after the cut. The field comes back empty
    // rather than as "1", while the fields before it keep their values.
    EXPECT_EQ(back.front().weekday.str(), "");
}

// Clearing the copy must leave the original's two actions alone. This differs from the object
// list, whose copies share their elements.
TEST(SwitchTable, CopiesAreDeep) {
    const fwk::s_swt_switchhandler original = Handler();
    fwk::s_swt_switchhandler copy = original;
    copy.Clear();
    EXPECT_EQ(original.actions.size(), 2u);
    EXPECT_TRUE(copy.actions.empty());
    EXPECT_TRUE(copy.type.empty());
}

} // namespace
