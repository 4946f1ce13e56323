/*
 * Pins down how a status stores its code and message, how copies share the error record, and the
 * exact text it prints. The printing tests also cover the error-code registry, since names and
 * long texts come from there. They depend on the "vrella" codes and the TTS codes having been
 * registered during static initialisation, before any test runs.
 */
#include "zovoru/vrella3/core/res.h"

#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "zovoru/common/error_code.h"
#include "zovoru/tts/engine/pipeline/core/tts_error_codes.h"

namespace {

// Walks through each way of making a Res and checks two independent facts: the code, and whether
// an error record exists.
TEST(ResTest, ConstructionAndAccess) {
  const Res ok;
  EXPECT_EQ(ok.code(), 0);
  EXPECT_TRUE(ok.ok());
  EXPECT_FALSE(ok.has_error_data());
  EXPECT_EQ(ok.message(), "");

  const Res positive(5);  // only negative codes get a record
  EXPECT_FALSE(positive.has_error_data());
  // The record exists but is empty, so has_error_data() and message() have to be checked
  // separately.
  const Res negative(vrella::STREAM_BROKEN);
  EXPECT_TRUE(negative.has_error_data());
  EXPECT_EQ(negative.message(), "");

  // The cast selects the const char* constructor explicitly, the one that turns null into an empty
  // message.
  const Res null_text(vrella::INITIALIZATION_ERROR,
                      static_cast<const char*>(nullptr));
  EXPECT_TRUE(null_text.has_error_data());
  EXPECT_EQ(null_text.message(), "");

  // The same kind of negative code as above, but without a record; this is what sets Bare apart
  // from the one-argument constructor.
  const Res bare = Res::Bare(vrella::END_OF_STREAM);
  EXPECT_EQ(bare.code(), vrella::END_OF_STREAM);
  EXPECT_FALSE(bare.has_error_data());

  // Success may carry a message too, because ok() looks at the code and ignores the record.
  const Res success_with_text(0, std::string("done"));
  EXPECT_TRUE(success_with_text.ok());
  EXPECT_EQ(success_with_text.message(), "done");

  // The constant stands on the left in one line and on the right in the other, so both operand
  // orders are compiled and used.
  EXPECT_TRUE(vrella::SUCCESS == ok);
  EXPECT_TRUE(negative != vrella::SUCCESS);
}

TEST(ResTest, CopiesShareTheRecord) {
  // Allocated on the heap so that it can be destroyed while its copies are still in use.
  Res* original = new Res(vrella::RESOURCE_NOT_DEFINED, "lexicon");
  const Res copy = *original;
  Res assigned;
  assigned = *original;
  delete original;
  EXPECT_EQ(copy.code(), vrella::RESOURCE_NOT_DEFINED);
  EXPECT_EQ(copy.message(), "lexicon");
  // Equal addresses prove that the copy-constructed and the assigned status refer to one record,
  // not to two equal strings.
  EXPECT_EQ(&copy.message(), &assigned.message());
}

// Each case gives the expected short and long text; the long one adds the registered message in
// parentheses after the name.
TEST(ResTest, PrintedForms) {
  struct Case {
    Res res;
    const char* short_form;
    const char* long_form;
  };
  // The rows vary the code and the record separately. Bare codes print no message part, empty
  // records print "<no msg>", and success reads the same in both forms. The unregistered -12345
  // falls back to its number in both forms. The TTS row shows a code from another space, whose
  // registered message itself ends in a colon and a space, hence the odd "error: )".
  const Case kCases[] = {
      {Res(), "*** Success status SUCCESS ***\n",
       "*** Success status SUCCESS ***\n"},
      {Res::Bare(vrella::END_OF_STREAM),
       "*** Error status vrella::END_OF_STREAM ***\n",
       "*** Error status vrella::END_OF_STREAM (End of Stream) ***\n"},
      {Res::Bare(vrella::STREAM_CANCELED),
       "*** Error status vrella::STREAM_CANCELED ***\n",
       "*** Error status vrella::STREAM_CANCELED (Stream Canceled) ***\n"},
      {Res(vrella::STREAM_NOT_CONNECTABLE),
       "*** Error status vrella::STREAM_NOT_CONNECTABLE: <no msg> ***\n",
       "*** Error status vrella::STREAM_NOT_CONNECTABLE (Stream Not "
       "Connectable): <no msg> ***\n"},
      {Res(vrella::RESOURCE_NOT_DEFINED, "no lexicon"),
       "*** Error status vrella::RESOURCE_NOT_DEFINED: no lexicon ***\n",
       "*** Error status vrella::RESOURCE_NOT_DEFINED (Resource Not Defined): "
       "no lexicon ***\n"},
      {Res(0, "fine"), "*** Success status SUCCESS: fine ***\n",
       "*** Success status SUCCESS: fine ***\n"},
      {Res(vrella::INITIALIZATION_ERROR, static_cast<const char*>(nullptr)),
       "*** Error status vrella::INITIALIZATION_ERROR: <no msg> ***\n",
       "*** Error status vrella::INITIALIZATION_ERROR (Initialization Error): "
       "<no msg> ***\n"},
      {Res(-12345), "*** Error status -12345: <no msg> ***\n",
       "*** Error status -12345: <no msg> ***\n"},
      {Res(zovoru::tts::TTS_RUNTIME_ERROR, "Failed"),
       "*** Error status zovoru::TTS_RUNTIME_ERROR: Failed ***\n",
       "*** Error status zovoru::TTS_RUNTIME_ERROR (TTS runtime error: ): "
       "Failed ***\n"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.res.ToString(), c.short_form);
    EXPECT_EQ(c.res.ToLongString(), c.long_form);
    std::ostringstream os;
    // Text before the status shows that operator<< appends to the stream and uses the short form.
    os << "Close error: " << c.res;
    EXPECT_EQ(os.str(), std::string("Close error: ") + c.short_form);
  }
}

// The codes are written as plain numbers rather than through the constants, so renumbering a
// constant in the header makes this test fail instead of passing unnoticed.
TEST(ResTest, EverySpaceCodeIsRegistered) {
  struct Case {
    int32 code;
    const char* long_name;
  };
  // One row for each "vrella" error code, plus two TTS codes registered under "zovoru". A new
  // framework code needs a row here to be covered, and its long name must match the name and
  // message given at registration.
  const Case kCases[] = {
      {-73501, "vrella::INITIALIZATION_ERROR (Initialization Error)"},
      {-73502, "vrella::FILE_READ_ERROR (File Read Error)"},
      {-73503, "vrella::FILE_WRITE_ERROR (File Write Error)"},
      {-73504, "vrella::BAD_PROTO_FILE (Bad Proto File)"},
      {-73505, "vrella::NOT_IMPLEMENTED (Not implemented)"},
      {-73520, "vrella::CREATE_THREAD_FAILED (Create Thread Failed)"},
      {-73521, "vrella::JOIN_THREAD_FAILED (Join Thread Failed)"},
      {-73522,
       "vrella::THREADPOOL_SCHEDULE_FAILED (Threadpool Schedule Failed)"},
      {-73523,
       "vrella::THREADPOOL_ALREADY_SHUTDOWN (Threadpool already shutdown)"},
      {-73524, "vrella::INTERRUPTED (Thread interrupted)"},
      {-73530, "vrella::END_OF_STREAM (End of Stream)"},
      {-73531, "vrella::STREAM_BROKEN (Stream Broken)"},
      {-73532,
       "vrella::STREAM_INVALID_NUM_OBJECTS (Invalid Number of Objects)"},
      {-73533, "vrella::STREAM_INVALID_FRAME_INDEX (Invalid Frame Index)"},
      {-73534,
       "vrella::STREAM_INVALID_FRAME_DIMENSION (Invalid Frame Dimension)"},
      {-73535, "vrella::STREAM_VALUES_DONT_MATCH (Values Don't Match)"},
      {-73536, "vrella::STREAM_OUT_OF_BOUND_FRAME (Out of Bound Frame)"},
      {-73537, "vrella::STREAM_NOT_CONNECTABLE (Stream Not Connectable)"},
      {-73538, "vrella::STREAM_NOT_FOUND (Stream Not Found)"},
      {-73539, "vrella::DUPLICATE_STREAM (Duplicate Stream)"},
      {-73540, "vrella::BAD_STREAM_NAME (Bad Stream Name)"},
      {-73541, "vrella::UNEXPECTED_INPUT (Unexpected Input)"},
      {-73542, "vrella::GENERIC_STREAM_FAILURE (Internal Stream Failure)"},
      {-73543, "vrella::STREAM_CANCELED (Stream Canceled)"},
      {-73550, "vrella::UNREGISTERED_CLASS (Unregistered Class)"},
      {-73551, "vrella::INVALID_PARAMETER (Invalid Parameter)"},
      {-73552, "vrella::DUPLICATE_RESOURCE (Duplicate Resource)"},
      {-73553, "vrella::RESOURCE_NOT_DEFINED (Resource Not Defined)"},
      {-73554, "vrella::RESOURCE_TYPE_MISMATCH (Resource Type Mismatch)"},
      {-73555,
       "vrella::CLASS_TYPE_MISMATCH (Requested Type Does Not Match Actual "
       "Type)"},
      {-73560, "vrella::BAD_RECO_RESULT (Bad data in RecognitionResult)"},
      {-73561,
       "vrella::BAD_HYPOTHESIS0 (Bad data in Hypothesis 0 of "
       "RecognitionResult)"},
      {-73562,
       "vrella::BAD_ALTERNATES (Inconsistent data across alternates in "
       "Hypothesis 0)"},
      {-73563,
       "vrella::BAD_ALIGNMENTS (Inconsistent data across alignments in "
       "Hypothesis 0)"},
      {-73570, "vrella::LOGGING_DISABLED (Logging not enabled for request.)"},
      {-79201, "zovoru::TTS_RUNTIME_ERROR (TTS runtime error: )"},
      {-79202, "zovoru::TTS_INITIALIZATION_ERROR (TTS initialization error: )"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(ErrorCodeToLongString(c.code), c.long_name) << c.code;
  }
  // The gaps between the groups are unassigned.
  EXPECT_EQ(ErrorCodeToString(-73506), "-73506");
  // This is the number right after STREAM_CANCELED, -73543. An unregistered code comes back as its
  // decimal digits, so giving either number to a new code means changing these checks.
  EXPECT_EQ(ErrorCodeToString(-73544), "-73544");
}

}  // namespace
