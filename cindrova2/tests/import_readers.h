#pragma once
// The asset readers of a running application over a test's file system, and
// a simulator context that holds only them: enough for Import nodes to read
// their files (no GPU programs, so no file may be read whole into a model).
#include <gtest/gtest.h>

#include "cindrova2/frame.h"
#include "cindrova2/simulator/context.h"
#include "kam/context.h"
#include "kts/kts.h"

namespace app_test {

struct Import_Readers {
    kts::Context pool;
    kam::Context assets;
    cindrova_simulator::Context sim;
    bool up_ = false;

    ~Import_Readers() { down(); }

    // Also makes `sim` the application's simulator.
    void up(kio::Context* files) {
        ASSERT_TRUE(kts::init(pool, 1));
        ASSERT_TRUE(kam::init(&assets, &pool, files));
        sim.kam_ctx = &assets;
        cindrova2::app().run.loop->simulator = &sim;
        up_ = true;
    }
    void down() {
        if (!up_) return;
        cindrova2::app().run.loop->simulator = nullptr;
        kam::fini(&assets);
        kts::fini(pool);
        up_ = false;
    }
};

}  // namespace app_test
