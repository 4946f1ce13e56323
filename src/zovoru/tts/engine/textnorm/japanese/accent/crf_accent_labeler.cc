/*
 * Turns each word of a sentence into one row of tab-separated features and lets a CRF tagger
 * decode all rows together into accent tags. Init comes first: it loads the model, picks one of
 * two feature extractors and compares the templates of both. Label then only reads these two
 * members, makes a tagger for each call and writes its output after the last check has passed.
 */
#include "zovoru/tts/engine/textnorm/japanese/accent/crf_accent_labeler.h"

#include "base/logging.h"

namespace zovoru {
namespace tts {
namespace japanese {

CRFAccentLabeler::~CRFAccentLabeler() {
  features_.reset();
  crf_model_.reset();
}

bool CRFAccentLabeler::Init(bool use_yarlo_features, FileResource* model_file) {
  crf_model_.reset(model_file == nullptr
                       ? nullptr
                       : crf_tts::createModelFromFileResource(model_file));
  if (crf_model_ == nullptr) {
    LOG(ERROR) << "Error: !(crf_model_.get())";
    return false;
  }
  if (use_yarlo_features) {
    features_.reset(new ALFeaturesForYarlo);
  } else {
    features_.reset(new ALFeaturesFromUniDic);
  }
  // A CRF template refers to columns by position, so a model built for another column layout could
  // decode without an error and still give wrong tags. A null template is compared as an empty
  // one.
  const std::string expected = features_->CreateTemplate();
  const char* actual = crf_model_->getTemplate();
  const std::string model_template = actual == nullptr ? "" : actual;
  if (expected != model_template) {
    LOG(ERROR) << "condition failed: features_->CreateTemplate() (" << expected
               << ") == crf_model_->getTemplate() (" << model_template << ").";
    return false;
  }
  return true;
}

void CRFAccentLabeler::Label(const std::vector<AccentLabelerInput>& inputs,
                             std::vector<std::string>* labels) const {
  if (labels == nullptr || crf_model_ == nullptr || features_ == nullptr) {
    LOG(ERROR) << "Failed to run accent labeler.";
    return;
  }
  std::unique_ptr<crf_tts::Tagger> tagger(crf_model_->createTagger());
  if (tagger == nullptr) {
    LOG(ERROR) << "Failed to run accent labeler.";
    return;
  }
  std::vector<std::string> columns;
  for (size_t i = 0; i < inputs.size(); ++i) {
    columns.clear();
    // Rows go to the local tagger only, so leaving halfway through the sentence changes nothing
    // for the caller.
    if (!features_->Extract(inputs[i], &columns)) {
      LOG(ERROR) << "Failed to extract features for input at " << i << ".";
      return;
    }
    std::string line;
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c > 0) line += '\t';
      line += columns[c];
    }
    tagger->addLine(line.c_str());
  }
  // A failed decoding gives no labels, never the tags of an unfinished
  // search.
  if (!inputs.empty() && !tagger->decode()) {
    LOG(ERROR) << "Failed to decode accent labels: " << tagger->errorText();
    return;
  }
  // Empty inputs skip the decoding above; with zero rows they pass this check and *labels is
  // emptied.
  const unsigned rows = tagger->rowCount();
  if (rows != inputs.size()) {
    LOG(ERROR) << "Number of tokens are inconsistent (" << rows << " vs "
               << inputs.size() << ").";
    return;
  }
  labels->resize(rows);
  for (unsigned j = 0; j < rows; ++j) {
    const char* tag = tagger->outputTagName(j);
    (*labels)[j] = tag == nullptr ? "" : tag;
  }
}

}  // namespace japanese
}  // namespace tts
}  // namespace zovoru
