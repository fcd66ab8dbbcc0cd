/*
 * Lets a HAN peer switch the relays and read their state through the relay manager. Posting to the
 * switch method turns the peer's commands into one message, and the status method builds a query.
 * Both open a host transaction under the request's tid, hand their message to the protocol and
 * return before there is an answer. The manager's reply arrives later in one of the two Have
 * methods, which closes the transaction of the same tid. Reading the switch method needs none of
 * this and is answered at once.
 */
#include "kmb/ccKmbRelays.h"

#include "board/board.h"
#include "fwk/cHelper.h"
#include "fwk/s_list_iserialize.h"
#include "kmb/cKmbProcessor.h"
#include "kmb/ccKmbRelayProfile.h"
#include "kmb/ccKmbRelayStatusAll.h"
#include "kmb/ccKmbRelaySwitchAll.h"
#include "switchio/ccRelaisSwitchCommand.h"
#include "switchio/ccRelaisSwitchResponse.h"
#include "switchio/ccRelaisSwitchStatusRequest.h"
#include "switchio/ccRelaisSwitchStatusResponse.h"

#include <memory>

namespace kmb {

namespace {
const KmbFolderTexts kTexts{ccKmbRelayProfile::kTable,    "811",   0, "relays", "relayProfileId",
                            "no relayProfile in request", "relays"};

// The relay's number by the last equal entry of the name table; 4 (no relay) when
// none is equal.
board::_RelaisNameEnum RelayNumber(const std::string& name) {
    // Starting from relay_none makes an unknown name come out as no relay, which Convert refuses.
    // The loop does not stop at a match, so of two equal table entries the one with the higher
    // index counts.
    int found = board::relay_none;
    for (int index = 0; index < 8; ++index) {
        if (name == board::_RelaisNameStrings[index]) {
            found = index;
        }
    }
    return static_cast<board::_RelaisNameEnum>(found);
}

// The command number of a switching relay's state; 4 when no command text equals it.
int CommandNumber(const std::string& state) {
    // The compare is exact, upper and lower case included. An index found here doubles as the
    // RelaisCommandEnum value that Convert casts it to, so the text table and that enum must keep
    // the same order.
    for (int index = 0; index < 4; ++index) {
        if (state == switchIO::_RelaisCommandStrings[index]) {
            return index;
        }
    }
    return 4;
}

// One relay manager entry for a posted command, or null with the refusal.
switchIO::ccRelaisSwitchCommand::SwitchCommand*
Convert(const ccKmbRelaySwitchAll::RelaySwitchCommand& command, std::string& refusal) {
    int priority = 0;
    if (!fwk::cHelper::StringToNum(command.GetPriority(), priority)) {
        refusal = "command priority not a number";
        return nullptr;
    }
    // Above "kritisch" there is nothing: a larger number would pin the relay against
    // every command a peer may give.
    if (priority < switchIO::kMinPriority || priority > switchIO::kMaxPriority) {
        refusal = "command priority out of range 0..4";
        return nullptr;
    }
    const board::_RelaisNameEnum relay = RelayNumber(command.GetRelay());
    int action = 0;
    unsigned int percent = 0;
    // A relay numbered power_4 or higher takes its percentage from the command, and each state
    // text but "discard" means on there. For a switching relay the text must be in the command
    // table and percent stays 0, whatever the peer posted.
    if (relay >= board::power_4) {
        action = command.GetState() == "discard" ? switchIO::command_discard : switchIO::command_on;
        percent = command.GetPowerPercent();
    } else {
        action = CommandNumber(command.GetState());
    }
    // The relay is checked before the command, so an entry with both an unknown relay and an
    // unknown state is refused for its relay name.
    if (relay == board::relay_none) {
        refusal = "relay name not found";
        return nullptr;
    }
    if (action == 4) {
        refusal = "relay command not found";
        return nullptr;
    }
    auto* entry = new switchIO::ccRelaisSwitchCommand::SwitchCommand;
    entry->setRelaisName(relay);
    entry->setRelaisCommand(static_cast<switchIO::RelaisCommandEnum>(action));
    entry->setPriority(static_cast<unsigned char>(priority));
    entry->setDuration(command.GetDuration());
    entry->setActivationDelay(command.GetActivationDelay());
    entry->setPowerPercent(percent);
    return entry;
}

// What the relay manager goes on to do with a command it accepted but could not
// carry out or keep, told in place of its bare reason: a peer must not read the
// failure as "nothing happened".
std::string WhatFollows(const std::string& reason) {
    struct Unkept {
        const char* reason;
        const char* told;
    };
    static const Unkept kUnkept[] = {
        {"relay output failed", "relay output failed; retried until the output follows"},
        {"status not saved, not kept over a restart", "switched; not kept over a restart"},
    };
    for (const Unkept& unkept : kUnkept) {
        if (reason == unkept.reason) {
            return unkept.told;
        }
    }
    return reason;
}
} // namespace

ccKmbRelays::ccKmbRelays() : cKmbProfileFolder(sTypeName(), "relays", "relay Folder", kTexts) {}

bool ccKmbRelays::InitWithKmbProcessor(cKmbProcessor* processor) {
    if (!cKmbObject::InitWithKmbProcessor(processor)) {
        return false;
    }
    AddMethod("relay-switch-all", "switch all relays", KmbHandler(&ccKmbRelays::MethodGetSwitch),
              KmbHandler(&ccKmbRelays::MethodPostSwitch), nullptr);
    AddMethod("relay-status-all", "get status of all relays",
              KmbHandler(&ccKmbRelays::MethodGetStatus), nullptr, nullptr);
    return true;
}

cKmbObject* ccKmbRelays::AsProfile(fwk::ISerialize* object) const {
    return dynamic_cast<ccKmbRelayProfile*>(object);
}

// Shows a peer the form of a request to post: one command for each relay from relay_s1 to
// relay_w2. The values are fixed examples; no relay is asked or switched, so the answer goes out
// directly.
ResourceProcessed ccKmbRelays::MethodGetSwitch(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                               secureIO::ccSecurityContext* /*context*/,
                                               unsigned int /*fragmentation*/,
                                               fwk::s_map_string_string* /*query*/,
                                               fwk::s_list_iserialize* /*objects*/) {
    auto* sample = new ccKmbRelaySwitchAll;
    for (int relay = board::relay_s1; relay <= board::relay_w2; ++relay) {
        auto* command = new ccKmbRelaySwitchAll::RelaySwitchCommand;
        command->SetRelay(board::_RelaisNameStrings[relay]);
        command->SetState(switchIO::_RelaisCommandStrings[switchIO::command_on]);
        command->SetDuration("inf");
        command->SetActivationDelay("5s");
        sample->AddRelaySwitchCommand(command);
    }
    auto* list = new fwk::s_list_iserialize;
    list->push_back(sample);
    Answer(tid, channel, true, "", list);
    return Processed;
}

ResourceProcessed ccKmbRelays::MethodPostSwitch(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                                secureIO::ccSecurityContext* /*context*/,
                                                unsigned int /*fragmentation*/,
                                                fwk::s_map_string_string* /*query*/,
                                                fwk::s_list_iserialize* objects) {
    // Only the first posted object is looked at; a missing list and an object of another class
    // both end as null.
    auto* posted =
        objects != nullptr ? dynamic_cast<ccKmbRelaySwitchAll*>(objects->front()) : nullptr;
    // Nothing to switch: the dispatch answers "object not found".
    if (posted == nullptr || posted->GetRelaySwitchCommandCount() == 0) {
        return NotProcessed;
    }
    // From here on the request is answered by CloseHostTransaction. That is why the refusals in
    // the loop close the transaction and still return Processed: the peer has had its answer.
    if (!OpenHostTransaction("relays-postswitch", kSwitchTransaction, tid, channel)) {
        return NotProcessed;
    }
    // The message is reference counted, so the holder calls Release instead of delete when a
    // refusal leaves the loop early.
    std::unique_ptr<switchIO::ccRelaisSwitchCommand, void (*)(switchIO::ccRelaisSwitchCommand*)>
        message(new switchIO::ccRelaisSwitchCommand,
                [](switchIO::ccRelaisSwitchCommand* held) { held->Release(); });
    for (auto it = posted->GetRelaySwitchCommandListIterator();
         it != posted->GetRelaySwitchCommandListEnd(); ++it) {
        std::string refusal;
        switchIO::ccRelaisSwitchCommand::SwitchCommand* entry = Convert(**it, refusal);
        // Convert fills refusal only when it returns null, so an empty text here means that the
        // message would not take a good entry. One bad command refuses the whole request: with
        // priority 5 in the last of three, the first two are not switched either.
        if (entry == nullptr || !message->AddSwitchCommand(entry)) {
            // Nothing of the request reaches the relay manager.
            CloseHostTransaction(tid, false, refusal.empty() ? "too many relay commands" : refusal,
                                 nullptr);
            return Processed;
        }
    }
    // release() takes the message out of the holder's hands, so leaving this method does not
    // release it. The answer to the peer follows in HaveRelaisSwitchResponse under the same tid.
    GetKmbProcessor()->GetProtocol()->SwitchRelais(tid, message.release());
    return Processed;
}

ResourceProcessed ccKmbRelays::MethodGetStatus(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                               secureIO::ccSecurityContext* /*context*/,
                                               unsigned int /*fragmentation*/,
                                               fwk::s_map_string_string* /*query*/,
                                               fwk::s_list_iserialize* /*objects*/) {
    if (!OpenHostTransaction("relais-getswitchstatus", kStatusTransaction, tid, channel)) {
        return NotProcessed;
    }
    auto* request = new switchIO::ccRelaisSwitchStatusRequest;
    for (int relay = board::relay_s1; relay <= board::relay_w2; ++relay) {
        request->setRelaisName(static_cast<board::_RelaisNameEnum>(relay));
    }
    GetKmbProcessor()->GetProtocol()->QueryRelaisSwitchStatus(tid, request);
    return Processed;
}

// Turns the manager's reply into one answer for the whole request. The first entry that was
// refused or carries a reason decides: its relay and reason are reported, later entries are not
// looked at, and the peer gets a failure even if other relays did switch.
void ccKmbRelays::HaveRelaisSwitchResponse(const fwk::s_uuid& tid,
                                           const switchIO::ccRelaisSwitchResponse& response) {
    if (response.GetSwitchResponseCount() == 0) {
        CloseHostTransaction(tid, false, "no response objects", nullptr);
        return;
    }
    for (auto it = response.GetSwitchResponseListIterator();
         it != response.GetSwitchResponseListEnd(); ++it) {
        const std::string result = (*it)->getSwitchResult();
        const std::string reason = (*it)->getSwitchRejectReason();
        const bool taken = result == switchIO::_SwitchResultStrings[1] ||
                           result == switchIO::_SwitchResultStrings[3];
        // An accepted command that carries a reason was taken but not applied or not
        // kept (a failed output, a status that could not be saved): the peer is told.
        if (!taken || reason.find_first_not_of(' ') != std::string::npos) {
            CloseHostTransaction(tid, false,
                                 "relay: " + (*it)->getRelaisName() +
                                     " Reason: " + (taken ? WhatFollows(reason) : reason),
                                 nullptr);
            return;
        }
    }
    CloseHostTransaction(tid, true, "", nullptr);
}

void ccKmbRelays::HaveRelaisSwitchStatus(const fwk::s_uuid& tid,
                                         const switchIO::ccRelaisSwitchStatusResponse& response) {
    if (response.GetRelayStatusCount() == 0) {
        CloseHostTransaction(tid, false, "no response objects", nullptr);
        return;
    }
    auto* status = new ccKmbRelayStatusAll;
    status->SetRelayStatus(response.GetRelayStatusList());
    auto* list = new fwk::s_list_iserialize;
    list->push_back(status);
    CloseHostTransaction(tid, true, "", list);
}

} // namespace kmb
