#pragma once
// zr2::common::StateMachine: the states of an owner object are member
// functions of the owner's class that take nothing and return bool. The
// owner registers its states once, makes one current, and calls the current
// state from its own tick; what a false result means is the owner's call.
// The template runs nothing itself and never changes the state on its own.
//
//   class Pump {
//   public:
//       Pump() {
//           m_states.Init(this);
//           m_states.AddState(&Pump::Idle);
//           m_states.AddState(&Pump::Busy);
//           m_states.SetState(&Pump::Idle);
//       }
//       bool Tick() {
//           auto state = m_states.GetCurrentState();
//           return !state || (this->*state)();
//       }
//   private:
//       bool Idle();
//       bool Busy();
//       zr2::common::StateMachine<Pump> m_states;
//   };
#include <cstddef>
#include <vector>

#include "lobbykit/export.h"

namespace zr2 {
namespace common {

template <class T>
class LOBBYKIT_API StateMachine {
public:
    typedef bool (T::*State)();

    StateMachine() = default;
    // Copies take the owner, the current state and the registered states.
    StateMachine(const StateMachine&) = default;
    StateMachine& operator=(const StateMachine&) = default;
    virtual ~StateMachine() = default;

    // Sets the owner once: false when one is set already or owner is null.
    bool Init(T* owner) {
        if (m_owner || !owner) return false;
        m_owner = owner;
        return true;
    }

    // Registers a state at the end of the list, unless it is null or
    // registered already.
    void AddState(State state) {
        if (state && FindState(state) < 0) m_states.push_back(state);
    }

    // The state's index in the order of registration; -1 when it is not
    // registered (null included).
    int FindState(State state) const {
        if (!state) return -1;
        for (size_t i = 0; i < m_states.size(); ++i) {
            if (m_states[i] == state) return static_cast<int>(i);
        }
        return -1;
    }

    // The registered state at that index; null when out of range.
    State GetState(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= m_states.size()) return nullptr;
        return m_states[static_cast<size_t>(index)];
    }

    // Makes a registered state current; false, the current state unchanged,
    // for one that is not registered.
    bool SetState(State state) {
        if (FindState(state) < 0) return false;
        m_current = state;
        return true;
    }

    // The index of the current state; -1 before any state was set.
    virtual int GetStateIndex() { return FindState(m_current); }
    virtual bool SetStateIndex(int index) { return SetState(GetState(index)); }

    // Makes owner the owner of a bound machine, as a copy of the owner
    // needs; an unbound machine stays unbound.
    void Rebind(T* owner) {
        if (m_owner && owner) m_owner = owner;
    }

    T* GetOwner() const { return m_owner; }
    // The state the owner runs next; null before any state was set.
    State GetCurrentState() const { return m_current; }

private:
    T* m_owner = nullptr;
    State m_current = nullptr;
    std::vector<State> m_states;
};

} // namespace common
} // namespace zr2
