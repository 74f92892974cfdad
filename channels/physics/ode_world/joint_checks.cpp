// The joints of the ODE World that ODE's solver cannot work with in a step: those whose bodies
// have moved farther apart than a joint reaches (physics::kMaxJointReach; a pinned body is put
// back at its start matrix, wherever that is), and those that close loops of joints while the
// solver cannot tell their rows from the loop's other rows (physics::kMinLoopMixing). They are
// left out of the step, with a report, and taken back once that has passed.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "morvane/engine_interface.h"
#include "physics/ode_values.h"
#include "physics/ode_world.h"

namespace {

// Where a joint holds each of its bodies, and whether it also holds their turn.
struct Hold {
    dVector3 at[2] = {};
    bool anchored = false;
    bool turns = true;
};

Hold HoldOf(dJointID joint) {
    Hold hold;
    auto anchors = [&](void (*first)(dJointID, dVector3), void (*second)(dJointID, dVector3)) {
        first(joint, hold.at[0]);
        second(joint, hold.at[1]);
        hold.anchored = true;
    };
    switch (dJointGetType(joint)) {
        case dJointTypeBall:
            anchors(dJointGetBallAnchor, dJointGetBallAnchor2);
            hold.turns = false;
            break;
        case dJointTypeHinge: anchors(dJointGetHingeAnchor, dJointGetHingeAnchor2); break;
        case dJointTypeHinge2: anchors(dJointGetHinge2Anchor, dJointGetHinge2Anchor2); break;
        default: {
            // A slider holds each body by the lever between the two.
            dBodyID body[2] = {dJointGetBody(joint, 0), dJointGetBody(joint, 1)};
            if (!body[0] || !body[1]) break;
            for (int i = 0; i < 2; ++i) {
                const dReal* other = dBodyGetPosition(body[1 - i]);
                for (int axis = 0; axis < 3; ++axis) hold.at[i][axis] = other[axis];
            }
            hold.anchored = true;
            break;
        }
    }
    return hold;
}

// The bodies joined so far, as sets (the static world is set 0), each with the largest row a
// joint gives a body in it.
class JoinedBodies {
public:
    int SetOf(dBodyID body) {
        if (!body) return Root(0);
        auto [entry, added] = index.try_emplace(body, int(parent.size()));
        if (added) {
            parent.push_back(entry->second);
            largest.push_back(0.0);
        }
        return Root(entry->second);
    }
    // Joins the sets of `a` and `b` (roots) and notes `row` in the joined set.
    void Join(int a, int b, double row) {
        if (a != b) parent[size_t(a)] = b;
        largest[size_t(b)] = std::max({largest[size_t(a)], largest[size_t(b)], row});
    }
    double Largest(dBodyID body) { return largest[size_t(SetOf(body))]; }

private:
    int Root(int set) {
        while (parent[size_t(set)] != set) set = parent[size_t(set)] = parent[size_t(parent[size_t(set)])];
        return set;
    }

    std::unordered_map<dBodyID, int> index;
    std::vector<int> parent{0};
    std::vector<double> largest{0.0};
};

bool TooFarApart(const dBodyID* body) {
    if (!body[0] || !body[1]) return false;
    const dReal* p = dBodyGetPosition(body[0]);
    const dReal* q = dBodyGetPosition(body[1]);
    return !physics::Within(p[0] - q[0], p[1] - q[1], p[2] - q[2], physics::kMaxJointReach);
}

}  // namespace

void Kro_ODE_World::CheckJoints(dReal seconds) {
    if (madeJoints.empty()) return;
    JoinedBodies joined;
    enum Reason : uint8_t { kNone, kLoop, kFar };
    std::vector<Reason> leaveOut(madeJoints.size(), kNone);
    for (size_t i = 0; i < madeJoints.size(); ++i) {
        dJointID joint = madeJoints[i].joint;
        dBodyID body[2] = {dJointGetBody(joint, 0), dJointGetBody(joint, 1)};
        if (!body[0] && !body[1]) continue;
        if (TooFarApart(body)) {
            leaveOut[i] = kFar;
            continue;
        }
        const Hold hold = HoldOf(joint);
        double row = 0.0;
        for (int j = 0; j < 2; ++j)
            row = std::max(row, physics::LargestJointRow(body[j], hold.anchored ? hold.at[j] : nullptr, hold.turns));
        const int a = joined.SetOf(body[0]), b = joined.SetOf(body[1]);
        if (a == b) leaveOut[i] = kLoop;
        joined.Join(a, b, row);
    }
    // What the world's mixing holds over this step (ODE adds CFM / step to each row).
    const double bound = dWorldGetCFM(world) / seconds / physics::kMinLoopMixing;
    for (size_t i = 0; i < madeJoints.size(); ++i) {
        MadeJoint& made = madeJoints[i];
        if (leaveOut[i] == kLoop && joined.Largest(dJointGetBody(made.joint, 0)) <= bound) leaveOut[i] = kNone;
        const bool out = leaveOut[i] != kNone;
        if (out == made.leftOut) continue;
        made.leftOut = out;
        if (!out) {
            dJointEnable(made.joint);
            continue;
        }
        dJointDisable(made.joint);
        if (!engine) continue;
        if (leaveOut[i] == kFar)
            engine->showErrorMessage("ODE World: a joint whose bodies are too far apart is left out");
        else
            engine->showErrorMessage(
                "ODE World: a joint that closes a loop through a body too light or too thin for the world CFM is "
                "left out");
    }
}
