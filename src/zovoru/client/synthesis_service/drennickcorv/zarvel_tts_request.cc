/*
 * Accepts a caller's markup record and later builds the markup to speak. SetEngineSpecificRequest
 * and BuildMarkup meet through text(): the first nulls it, and a non-null text makes the second
 * ignore markup_, so a text set after the record takes over again. Rate and pitch stay in the base
 * class and are merged in only while building, so they may be set before or after the markup.
 */
#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_request.h"

#include "base/logging.h"
#include "zovoru/tts/engine/base/message_copy.h"

namespace zovoru_client_synthesis_service {

// `tts_sentence` is kept for older callers; reading it is what this request
// is for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

int32 ZarvelTtsRequest::SetEngineSpecificRequest(
    const zovoru::SynthesisEngineSpecificRequest* request) {
  // This check precedes every change of state, so a request without the extension leaves the
  // earlier text in place.
  if (request == nullptr ||
      !request->HasExtension(zovoru::kelvo::kelvo_request)) {
    LOG(ERROR) << "SynthesisEngineSpecificRequest KelvoRequest extension "
                  "missing";
    return -1;
  }
  SetText(nullptr);
  const zovoru::kelvo::KelvoRequest& kelvo_request =
      request->GetExtension(zovoru::kelvo::kelvo_request);
  if (kelvo_request.has_tts_sentence() && kelvo_request.has_tts_markup()) {
    LOG(ERROR) << "KelvoRequest must not set both tts_sentence and tts_markup";
    return -1;
  }
  if (kelvo_request.has_tts_markup()) {
    markup_ = zovoru::tts::OwningCopy(kelvo_request.tts_markup());
  } else if (kelvo_request.has_tts_sentence()) {
    // Wrapping the sentence in a Text of its own lets BuildMarkup treat both kinds of input alike.
    markup_.reset(new zovoru::tts::Text);
    zovoru::tts::CopyOwningEachPart(kelvo_request.tts_sentence(),
                                    markup_->add_sentence());
  } else {
    LOG(ERROR) << "KelvoRequest needs tts_sentence or tts_markup specified";
    return -1;
  }
  if (kelvo_request.has_request_params()) {
    request_params_.reset(
        new zovoru::kelvo::RequestParams(kelvo_request.request_params()));
  } else {
    // A reused request must not keep the parameters of an earlier record.
    request_params_.reset();
  }
  return kTtsRequestOk;
}

#pragma GCC diagnostic pop

void ZarvelTtsRequest::BuildMarkup(
    std::unique_ptr<zovoru::tts::Text>* markup) const {
  markup->reset();
  if (text() == nullptr) {
    // A copy, because the loop below edits the result while markup_ must serve later calls
    // unchanged.
    if (markup_ != nullptr) *markup = zovoru::tts::OwningCopy(*markup_);
  } else {
    markup->reset(new zovoru::tts::Text);
    (*markup)->add_sentence()->add_say()->set_text(text());
  }
  if (*markup == nullptr || !voice_mod_set()) return;
  for (zovoru::tts::Sentence& sentence : *(*markup)->mutable_sentence()) {
    for (zovoru::tts::Say& say : *sentence.mutable_say()) {
      // The say's own settings win over the request's.
      zovoru::tts::VoiceMod merged;
      // The request's settings go in first so that the say's overwrite them field by field:
      // duration 0.25 and F0 1 here, with duration 2 in the say, give 2 and 1.
      zovoru::tts::CopyOwningEachPart(voice_mod(), &merged);
      if (say.has_voicemod()) {
        zovoru::tts::MergeOwningEachPart(say.voicemod(), &merged);
      }
      say.mutable_voicemod()->Swap(&merged);
    }
  }
}

bool ZarvelTtsRequest::GetRequestParams(
    zovoru::kelvo::RequestParams* params) const {
  if (request_params_ == nullptr) return false;
  *params = *request_params_;
  return true;
}

}  // namespace zovoru_client_synthesis_service
