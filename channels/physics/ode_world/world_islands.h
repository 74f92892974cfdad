#pragma once
// The groups of bodies ODE's step solves together (its islands: bodies joined through joints and
// contacts, the static world joining nothing) and the constraint rows each holds, worked out from
// the contacts of a collide and the joints made through the world before the step.
#include <cstdint>
#include <vector>

#include <ode/ode.h>

#include "stamped_table.h"

namespace world_islands {

class Islands {
public:
    // No body, no rows.
    void Begin();
    // A constraint of `rows` rows between `a` and `b`; either may be null (the static world),
    // which joins nothing.
    void Join(dBodyID a, dBodyID b, int64_t rows);
    // The most rows any island holds.
    int64_t Largest() const;

private:
    int32_t Index(dBodyID body);
    int32_t Root(int32_t index);

    // Each body's index in this step.
    world_tables::StampedTable<dBodyID, int32_t> bodies;
    // By a body's index: the body it is joined under (itself for an island's first), and the
    // rows an island's first body holds for its island.
    std::vector<int32_t> parent;
    std::vector<int64_t> rows;
};

}  // namespace world_islands
