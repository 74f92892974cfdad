// A group of real channels from the installed libraries is saved, the engine is shut down and
// started again on the same install folder, and the group loads back entry by entry; saving the
// loaded group again gives the same bytes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "d3dx8/d3dx8math.h"
#include "morvane/channel_internal.h"
#include "outside/float_channel.h"
#include "outside/matrix_channel.h"
#include "outside/text_channel.h"
#include "test_engine.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// What identifies a group's content: per slot the type, name, interface type and, per entry, the
// index of the linked child (-1 for none).
struct Snapshot {
    std::vector<std::string> lines;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(Vek_ChannelGroup* group) {
    Snapshot s;
    for (int i = 0; i < group->GetChannelCount(); ++i) {
        Vek_Channel* c = group->GetChannel(i);
        if (!c) {
            s.lines.push_back("empty");
            continue;
        }
        std::string line = win32::GuidToText(c->GetChannelType().type) + " " + (c->GetChannelName() ? c->GetChannelName() : "") +
                           " type " + std::to_string(c->GetChannelInterfaceType());
        for (int e = 0; e < c->GetChildCount(); ++e) {
            Vek_Channel* child = channelInternal.GetInternalChild(c, e);
            line += " " + std::to_string(child ? child->GetChannelIDIndexNr() : -1);
        }
        s.lines.push_back(line);
    }
    return s;
}

}  // namespace

TEST(Restart, AGroupOfRealChannelsComesBackTheSame) {
    std::string install = TestEngine::CopyInstall();
    std::string file = install + "/scene.grp";
    Snapshot before;
    {
        TestEngine t(install);
        Vek_ChannelGroup* g = t.engine->CreateNewGroup("Scene", false, 0);
        auto* speed = static_cast<Kro_FloatChannel*>(t.Create(KRO_FLOAT_CHANNEL_GUID, g, true));
        auto* base = static_cast<Kro_FloatChannel*>(t.Create(KRO_FLOAT_CHANNEL_GUID, g, true));
        auto* pose = static_cast<Kro_MatrixChannel*>(t.Create(KRO_MATRIX_CHANNEL_GUID, g, true));
        auto* title = static_cast<TextChannel*>(t.Create(KRO_TEXT_CHANNEL_GUID, g, true));
        ASSERT_TRUE(speed && base && pose && title);
        speed->SetChannelName("Speed");
        base->SetChannelName("Base");
        base->SetFloat(2.5f);
        speed->SetChild(base, 0, 0);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, 1, 2, 3);
        pose->SetMatrix(m);
        title->SetText("Hello");
        title->SetChannelInterfaceType(KRO_PUBLIC);
        g->SetStartChannel(0);
        before = Take(g);
        ASSERT_TRUE(g->SaveChannelGroup(file.c_str()));
    }
    std::vector<uint8_t> saved = ReadFile(file);
    {
        TestEngine t(install);  // a new engine: libraries loaded afresh, from the cache
        Vek_ChannelGroup* g = t.engine->LoadChannelGroup(file.c_str(), nullptr);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(Take(g), before);
        // Saved again before any frame has run: the same bytes (the pool name the load took from
        // the file is the one saved).
        std::string again = install + "/again.grp";
        ASSERT_TRUE(g->SaveChannelGroup(again.c_str()));
        EXPECT_EQ(ReadFile(again), saved);
        t.ext->IncreaseTreeCount();
        EXPECT_FLOAT_EQ(static_cast<Kro_FloatChannel*>(g->GetChannel(0))->GetFloat(), 2.5f);  // through its link
        EXPECT_FLOAT_EQ(static_cast<Kro_MatrixChannel*>(g->GetChannel(2))->GetMatrix()._42, 2.0f);
        EXPECT_STREQ(static_cast<TextChannel*>(g->GetChannel(3))->GetText(), "Hello");
    }
}
