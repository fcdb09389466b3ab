// Both engines on one flow file, as the lobby core loads them: states
// start conditions, conditions' commands and time-outs move the states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lobbyrun/flowdriver.h"

namespace {

using flowtest::Advance;
using flowtest::Expect;
using flowtest::Send;

// The Starting state waits for one of two outcomes. Flow.Ready comes from the condition once both
// its events have arrived, whichever is first, and leads to Lobby. Either message of the Catch
// block alone leads to Failed: the condition's time-out after 10000 ms, or a failed Init.
const char* const kFlow = R"({ = Conditions
 { = Condition, Ready
  Event = CasinoBusiness.InitCommon.Done
  Event = CasinoBusiness.Init.Done
  Command = Flow.Ready
  Timeout = 10000, Flow.TooSlow
 }
}
{ = States
 InitialState = Starting
 { = State, Starting
  { = Command
   { = OnEnter
    Message = "Condition.Start Ready"
    Message = CasinoBusiness.InitCommon
    Message = CasinoBusiness.Init
   }
  }
  { = Transition
   TargetState = Lobby
   { = Condition
    Message = Flow.Ready
   }
  }
  { = Transition
   TargetState = Failed
   { = Catch
    Message = Flow.TooSlow
    Message = CasinoBusiness.Init.Failed
   }
  }
 }
 { = State, Lobby
  { = Command
   { = OnEnter
    Message = "Lobby.Show now"
   }
  }
 }
 { = State, Failed
  { = Command
   { = OnEnter
    Message = Application.ShutDown
   }
  }
 }
}
)";

class FlowEnginesTest : public flowtest::FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        WriteFlow(kFlow);
        ASSERT_TRUE(conditions.Load());
        // Loading the states queues the OnEnter messages of Starting, among them "Condition.Start
        // Ready", so the condition is already known when that message is delivered.
        ASSERT_TRUE(states.Load());
    }
};

const std::vector<std::string> kStart = {"Condition.Start Ready", "CasinoBusiness.InitCommon", "CasinoBusiness.Init"};

TEST_F(FlowEnginesTest, BothHalvesDoneOpenTheLobby) {
    flowtest::Run(*driver,
                  {Expect(kStart), Send("CasinoBusiness.Init.Done"), Advance(5000),
                   Send("CasinoBusiness.InitCommon.Done"), Expect({"Flow.Ready", "Lobby.Show now"}), Advance(5000),
                   // The fulfilled condition's alarm still runs out;
                   // the lobby does not listen for it.
                   Expect({"Flow.TooSlow"})});
}

TEST_F(FlowEnginesTest, ATimeOutShutsDown) {
    // The alarm counts from the delivery of "Condition.Start Ready" in the first Expect: at 9999
    // ms nothing has come, and one more millisecond makes the 10000.
    flowtest::Run(*driver, {Expect(kStart), Send("CasinoBusiness.Init.Done"), Advance(9999), Expect({}), Advance(1),
                            Expect({"Flow.TooSlow", "Application.ShutDown"})});
}

TEST_F(FlowEnginesTest, AFailureShutsDown) {
    // The failure event does not stop the condition, so its alarm still fires at 10000 ms. Failed
    // has no transitions, hence no second shutdown.
    flowtest::Run(*driver, {Expect(kStart), Send("CasinoBusiness.Init.Failed"), Expect({"Application.ShutDown"}),
                            Advance(10000), Expect({"Flow.TooSlow"})});
}

} // namespace
