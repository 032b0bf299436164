// A cut never uses a job file that changed after its preview: the guard
// around the session's reader compares what the cut reads with what the
// preview read.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/cut_session.h"
#include "app/job_change_guard.h"
#include "settings/app_settings.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"
#include "support/vertex_job.h"

namespace {

// Fixture that routes every vertex-file read of session_ through guard_. Members are built in
// declaration order, so dir_ exists before settings_ names a file in it, and guard_ exists before
// session_ takes guard_->Reader. That reader wraps ReadVertexJob, so the guard sees each preview
// read and each cut read.
class JobChangeGuardTest : public ::testing::Test {
 protected:
  // vertexFileName is set after Load so that a loaded value cannot replace it. The 144 x 72
  // rectangle is the job the first preview reads.
  JobChangeGuardTest() : settings_(dir_.File("settings.ini")) {
    settings_.Load();
    settings_.vertexFileName = dir_.File("job.vtx");
    Write(VertexRectangle(144, 72));
  }
  void Write(const VertexJob& job) { WriteWholeFile(settings_.vertexFileName, job.Bytes()); }

  // ExpectPreview comes before the session reads, so the guard records this read as the one later
  // cuts are compared with.
  PreviewReport Preview() {
    guard_->ExpectPreview();
    return session_.Preview();
  }
  // ExpectCut comes before Cut, so the guard compares this read with the last preview's. The
  // output file name is taken from host_.saveFileName.
  CutReport CutToFile(const std::string& name) {
    guard_->ExpectCut();
    host_.saveFileName = dir_.File(name);
    return session_.Cut(kFileOutputPort);
  }

  TempDir dir_;
  AppSettings settings_;
  RecordingHost host_;
  std::shared_ptr<JobChangeGuard> guard_ = std::make_shared<JobChangeGuard>();
  CutSession session_{host_, settings_, guard_->Reader(ReadVertexJob)};
};

// The job width changes from 144 to 288 between preview and cut, so the cut is refused. A fresh
// preview records the new job, and the next cut is delivered.
TEST_F(JobChangeGuardTest, ACutOfTheFileAsPreviewedGoesAheadAndAChangedOneIsRefusedUntilPreviewedAgain) {
  ASSERT_TRUE(Preview().result.IsOk());
  EXPECT_EQ(CutToFile("same.hpgl").Outcome(), CutOutcome::Delivered);
  EXPECT_FALSE(guard_->LastCutRefused());

  // Rewritten by the export script after the preview.
  Write(VertexRectangle(288, 72));
  const CutReport refused = CutToFile("changed.hpgl");
  EXPECT_EQ(refused.Outcome(), CutOutcome::Failed);
  EXPECT_FALSE(refused.built);
  EXPECT_TRUE(guard_->LastCutRefused());
  // A refused cut reports built as false and leaves no output file, so the refusal comes before
  // any output is written.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("changed.hpgl"))) << "nothing was cut";
  ASSERT_FALSE(host_.messages.empty());
  // The session prefixes the guard's JobChangedMessage, which names the vertex file, with its own
  // cut failure text.
  EXPECT_EQ(host_.messages.back(), "cut exception occurred " + JobChangedMessage(settings_.vertexFileName));

  // Once the new job has been previewed it is cut.
  ASSERT_TRUE(Preview().result.IsOk());
  EXPECT_EQ(CutToFile("new.hpgl").Outcome(), CutOutcome::Delivered);
  EXPECT_FALSE(guard_->LastCutRefused());
}

TEST_F(JobChangeGuardTest, WhatCountsAsAChange) {
  struct Case {
    const char* name;
    bool previewFirst;     // a preview ran before the change
    bool unreadableFirst;  // the preview found no file
    VertexJob rewrite;
    bool refused;
  };
  const Case cases[] = {
      {"the same records written again", true, false, VertexRectangle(144, 72), false},
      {"one vertex moved", true, false, VertexJob().MoveTo(0, 0).LineTo(144, 0).LineTo(144, 73), true},
      {"no preview yet: nothing to compare with", false, false, VertexRectangle(288, 72), false},
      {"written after a preview that found no file", true, true, VertexRectangle(144, 72), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new guard and its own session, so no preview record carries over from an
    // earlier case. The fixture's session_ keeps its old reader.
    auto fresh = std::make_shared<JobChangeGuard>();
    guard_ = fresh;
    CutSession own(host_, settings_, fresh->Reader(ReadVertexJob));
    Write(VertexRectangle(144, 72));
    // Removing the file makes the preview find nothing. The rewrite then creates a file the
    // preview never saw, and that counts as a change.
    if (c.unreadableFirst) std::filesystem::remove(settings_.vertexFileName);
    if (c.previewFirst) {
      fresh->ExpectPreview();
      own.Preview();
    }
    Write(c.rewrite);
    fresh->ExpectCut();
    host_.saveFileName = dir_.File("out.hpgl");
    const CutReport report = own.Cut(kFileOutputPort);
    EXPECT_EQ(fresh->LastCutRefused(), c.refused);
    EXPECT_EQ(report.Outcome(), c.refused ? CutOutcome::Failed : CutOutcome::Delivered);
  }
}

// Records come from ReadVertexFile, as the guard's reader would return them. A different fourth
// argument to VertexRectangle, a dropped last record, and an empty list each give a different
// fingerprint.
TEST(JobFingerprint, TellsRecordListsApartByContentAndLength) {
  const auto records = [](const VertexJob& job) {
    VertexRecords read;
    TempDir dir;
    WriteWholeFile(dir.File("j.vtx"), job.Bytes());
    ReadVertexFile(read, dir.File("j.vtx"));
    return read;
  };
  const VertexRecords a = records(VertexRectangle(144, 72));
  EXPECT_EQ(FingerprintOf(a), FingerprintOf(records(VertexRectangle(144, 72))));
  EXPECT_NE(FingerprintOf(a), FingerprintOf(records(VertexRectangle(144, 72, 0xFF0000FF))));
  VertexRecords shorter = a;
  shorter.pop_back();
  EXPECT_NE(FingerprintOf(a), FingerprintOf(shorter));
  EXPECT_NE(FingerprintOf({}), FingerprintOf(a));
}

}  // namespace
