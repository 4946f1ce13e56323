// The engine wrapper's request with its engine-specific part: a caller may
// hand over ready markup (a Kelvo request record) instead of plain text, and
// the request builds the markup that the engine speaks.
#ifndef ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ZARVEL_TTS_REQUEST_H_
#define ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ZARVEL_TTS_REQUEST_H_

#include <memory>

#include "zovoru/client/synthesis_service/drennickcorv/zarvel_tts_request_common.h"
#include "zovoru/kelvo/public/kelvo.pb.h"
#include "zovoru/synthesizer/wendal2/proto/engine_specific.pb.h"
#include "zovoru/tts/public/tts_markup.pb.h"

namespace zovoru_client_synthesis_service {

class ZarvelTtsRequest : public ZarvelTtsRequestCommon {
 public:
  ZarvelTtsRequest() = default;
  ~ZarvelTtsRequest() override = default;

  // Takes the markup of the record's Kelvo request extension (its
  // `tts_markup`, or its `tts_sentence` as a one-sentence text; exactly one
  // of them must be set) and its request parameters; the plain text is
  // dropped from then on. -1 with an ERROR record when the extension is
  // missing or its markup is not exactly one of the two.
  int32 SetEngineSpecificRequest(
      const zovoru::SynthesisEngineSpecificRequest* request) override;

  // Replaces *markup with the markup to speak: a copy of the engine-specific
  // markup, or, with a text, one sentence holding one say element with the
  // whole text (the voice's pipeline splits sentences). When a rate or pitch
  // was set, every say element carries the voice modification, its own
  // settings winning. Null when there is neither a text nor markup.
  void BuildMarkup(std::unique_ptr<zovoru::tts::Text>* markup) const;

  // Copies the Kelvo request parameters out; false (nothing written) when
  // the request carried none.
  bool GetRequestParams(zovoru::kelvo::RequestParams* params) const;

 private:
  std::unique_ptr<zovoru::tts::Text> markup_;
  std::unique_ptr<zovoru::kelvo::RequestParams> request_params_;
};

}  // namespace zovoru_client_synthesis_service

#endif  // ZOVORU_CLIENT_SYNTHESIS_SERVICE_DRENNICKCORV_ZARVEL_TTS_REQUEST_H_
