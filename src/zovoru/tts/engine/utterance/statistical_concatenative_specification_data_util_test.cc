/*
 * Runs the three predicates over one table that covers a missing record, an unset flag and both
 * flag values.
 */
#include "zovoru/tts/engine/utterance/statistical_concatenative_specification_data_util.h"

#include "gtest/gtest.h"

namespace zovoru {
namespace tts {
namespace {

TEST(StatisticalConcatenativeSpecificationDataUtilTest, DomainAndLists) {
  enum InDomain { kNoRecord, kUnset, kTrue, kFalse };
  const struct {
    InDomain in_domain;
    bool in;
    bool unit_selection;
    bool parametric;
  } cases[] = {
      {kNoRecord, false, true, true},
      {kUnset, false, true, true},
      {kTrue, true, true, false},
      {kFalse, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in_domain);
    Utterance utterance;
    if (c.in_domain != kNoRecord) {
      // The mutable accessor alone makes the record present, so kNoRecord must not reach it.
      auto* data = utterance.mutable_statistical_concatenative_data();
      // The other fields of the record do not matter.
      data->set_per_unit(true);
      data->add_unit_specification()->set_spec_id(0);
      // kUnset must give the results of kNoRecord, while kFalse stores an explicit false and turns
      // the unit-selection list off.
      if (c.in_domain != kUnset) data->set_in_domain(c.in_domain == kTrue);
    }
    EXPECT_EQ(IsInDomain(utterance), c.in);
    EXPECT_EQ(BuildsUnitSelectionSpecifications(utterance), c.unit_selection);
    EXPECT_EQ(BuildsParametricSynthesisSpecifications(utterance), c.parametric);
  }
}

}  // namespace
}  // namespace tts
}  // namespace zovoru
