#pragma once

#include "switchio/RelayClock.h"
#include "switchio/RelaySwitchState.h"
#include "switchio/SwitchStateRegister.h"

#include "fwk/ISerialize.h"
#include "fwk/RegisterObject.h"

#include <string>
#include <vector>

namespace switchIO {

// The status of one relay: its name, the state last applied to its output (the
// actual state), the states waiting for their activation time (delayed) and the
// states in force (active). It survives restarts in the relay's status file,
// "<relay name>.dat" in system directory 1, which holds its byte form; beside it the
// clock record (StatusClock) tells a load in the same boot which times to move by a step
// of the wall clock taken since the save. The byte form, on the bus as in the file,
// carries no clock: a reader takes its times as they are.
class RelayStatus : public fwk::ISerialize {
public:
    // Relay name 4 (no relay) and a default actual state.
    RelayStatus();
    // The relay, with an actual state of command off.
    explicit RelayStatus(board::_RelaisNameEnum name);
    RelayStatus(const RelayStatus& other);
    RelayStatus& operator=(const RelayStatus& other);
    ~RelayStatus() override = default;

    static std::string sTypeName() { return "RelayStatus"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    // Name, actual state, the save-tables flag and, when it is set, the active and
    // the delayed register. A complete write sets the flag back.
    bool Serialize(fwk::cSerializeBuffer& buffer) const override;
    // Adds the registers read to the states held.
    bool Deserialize(fwk::cSerializeBuffer& buffer) override;
    bool Serialize(xmlNode*& node, const char* name) const override;
    bool Deserialize(xmlNode*& node, std::string& error) override;
    std::string ToString(const std::string& format) const override;

    board::_RelaisNameEnum GetRelayName() const { return m_relayName; }
    // Sets the name and loads that relay's status file.
    void SetRelayName(board::_RelaisNameEnum name);
    RelaySwitchState* GetActualState() { return &m_actualState; }
    const RelaySwitchState* GetActualState() const { return &m_actualState; }
    // Copies the state into the actual state.
    void SetActualState(const RelaySwitchState* state);
    // The active state of the highest priority, or null; the register keeps it.
    RelaySwitchState* GetActualActiveState() const;
    // Takes the state: into the delayed register while its activation time lies
    // ahead, else into the active register, replacing that register's state of the
    // same priority. The other register is left as it is.
    void SetRelaySwitchState(RelaySwitchState* state);
    // Deletes the priority's state from both registers.
    void RemoveSwitchState(signed char priority);
    void RemoveSwitchState(RelaySwitchState* state);
    void SetSaveTables(bool saveTables) const { m_saveTables = saveTables; }

    // Activates the delayed states whose time has come, then drops the finite
    // active states whose end time has come.
    void performCyclicCheck();
    // Moves every state's times by a step of the wall clock (RelaySwitchState::ShiftTimes),
    // 0 for none, and notes the wall clock's offset from the monotonic clock that they
    // now belong to: the next save's clock record names it.
    void FollowClock(std::int64_t stepMs, std::int64_t offsetMs);

    // What a load made of the status file.
    enum class Loaded {
        none,     // no file, an empty one, or one that could not be read
        whole,    // read to its end
        state,    // damaged before its commands: version, name, actual state or flag
        commands, // damaged within its active or delayed commands
    };
    // Reads the status file; a damaged one leaves what was read before the damage. Times
    // are taken into this process's clock as the clock record beside the file says.
    Loaded Load();
    // Writes the status file as one step, the previous file staying whole when the
    // save fails, and then its clock record. The registers are written only when
    // `saveTables` is set. False, after a trace, when the status file was not written.
    bool Save(bool saveTables) const;

private:
    // The byte form's reader, telling how far it came.
    Loaded Read(fwk::cSerializeBuffer& buffer);
    // Takes the states just loaded into this process's clock as the record says; the
    // registers' priorities held before the load (`heldActive`, `heldDelayed`) were not
    // loaded.
    void TakeClock(const StatusClock& record, const std::vector<unsigned char>& heldActive,
                   const std::vector<unsigned char>& heldDelayed);
    // The record of the clock of the states' times, of the registers' states when the
    // status file holds them.
    StatusClock ClockRecord(bool withRegisters) const;
    // The status file's name in its folder ("/relay_s1.dat"); false, with a trace, for
    // a name the relay table lacks.
    bool StatusFileName(std::string& name, const char* refusalId) const;
    std::string RelayText() const;

    RelayName m_relayName{board::relay_none};
    RelaySwitchState m_actualState;
    SwitchStateRegister m_delayedStates;
    SwitchStateRegister m_activeStates;
    // Whether the next byte form carries the registers; Save sets it.
    mutable bool m_saveTables = true;
    // The wall clock's offset that the times of this process's clock belong to.
    std::int64_t m_clockOffsetMs = WallClockOffsetMs();
};

extern fwk::RegisterObject<RelayStatus> r_RelayStatus;

} // namespace switchIO
