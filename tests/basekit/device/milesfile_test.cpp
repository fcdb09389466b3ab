// Music files in the sound-file cache: MIDI converted to XMIDI, XMIDI with
// the standard instrument set as its buddy, embedded DLS sets split off.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "basekit/device/milesfile.h"
#include "platform/sound/ail.h"
#include "tests/support/soundfixtures.h"
#include "tests/support/testenv.h"

namespace {

using platform::AILFILETYPE_DLS;
using platform::AILFILETYPE_XMIDI;

std::string Image(const CMilesFile& f) { return std::string(static_cast<const char*>(f.GetImage()), f.GetImageSize()); }

class MusicFileTest : public FoundationTest {};

TEST_F(MusicFileTest, MidiBecomesXmidiWithoutInstruments) {
    std::ofstream("theme.mid", std::ios::binary) << testenv::TwoNoteMidi();
    std::ofstream("std.mls", std::ios::binary) << testenv::MinimalDls();  // ignored for MIDI files
    CMilesFile f;
    ASSERT_EQ(f.Load("theme.mid"), 1);
    EXPECT_EQ(f.GetFileType(), static_cast<unsigned long>(AILFILETYPE_XMIDI));
    EXPECT_EQ(Image(f), testenv::TwoNoteXmidi());
    EXPECT_EQ(f.GetImageBuddy(), nullptr);
}

TEST_F(MusicFileTest, XmidiTakesTheStandardSetWhenItLoads) {
    std::ofstream("theme.xmi", std::ios::binary) << testenv::TwoNoteXmidi();
    {
        CMilesFile f;  // no standard set: played on the SoundFont
        ASSERT_EQ(f.Load("theme.xmi"), 1);
        EXPECT_EQ(f.GetImageBuddy(), nullptr);
    }
    // A compressed (MLS) set does not load; a DLS set under that name does.
    std::string mls = testenv::MinimalDls();
    mls.replace(8, 4, "MLS ");
    std::ofstream("std.mls", std::ios::binary) << mls;
    std::ofstream("other.xmi", std::ios::binary) << testenv::TwoNoteXmidi();
    {
        CMilesFile f;
        ASSERT_EQ(f.Load("other.xmi"), 1);
        EXPECT_EQ(f.GetImageBuddy(), nullptr);
    }
    std::ofstream("std.mls", std::ios::binary) << testenv::MinimalDls();
    std::ofstream("third.xmi", std::ios::binary) << testenv::TwoNoteXmidi();
    CMilesFile f;
    ASSERT_EQ(f.Load("third.xmi"), 1);
    ASSERT_NE(f.GetImageBuddy(), nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(f.GetImageBuddy()), f.GetImageSizeBuddy()), testenv::MinimalDls());
    EXPECT_NE(CMilesFile::FindInCache(".\\std.mls"), nullptr);
}

TEST_F(MusicFileTest, EmbeddedDlsSetBecomesTheBuddy) {
    const std::string dls = testenv::MinimalDls();
    std::ofstream("piece.xmi", std::ios::binary) << testenv::TwoNoteXmidi() + dls;
    CMilesFile f;
    ASSERT_EQ(f.Load("piece.xmi"), 1);
    EXPECT_EQ(f.GetFileType(), static_cast<unsigned long>(AILFILETYPE_XMIDI));
    EXPECT_EQ(Image(f), testenv::TwoNoteXmidi());
    ASSERT_NE(f.GetImageBuddy(), nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(f.GetImageBuddy()), f.GetImageSizeBuddy()), dls);
    CMilesCachedFile* set = CMilesFile::FindInCache("piece.xmi.dls");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->GetFileType(), static_cast<unsigned long>(AILFILETYPE_DLS));
    // A second object shares both, buddy included.
    CMilesFile g;
    ASSERT_EQ(g.Load("PIECE.XMI"), 1);
    EXPECT_EQ(g.GetImageBuddy(), f.GetImageBuddy());

    // An embedded MLS set is not supported: the file does not load.
    std::string mls = dls;
    mls.replace(8, 4, "MLS ");
    std::ofstream("packed.xmi", std::ios::binary) << testenv::TwoNoteXmidi() + mls;
    CMilesFile h;
    EXPECT_EQ(h.Load("packed.xmi"), 0);
}

}  // namespace
