// Dispatch of an intent to its handler class.
#include "intents/IntentHandler.h"

#include "intents/CreateBitmapPDFIntentHandler.h"
#include "intents/CreateCompressedPDFIntentHandler.h"
#include "intents/RunImageExtractionIntentHandler.h"

#include <platform/Log.h>

namespace intents {

// Picks the handler class by testing the intent's dynamic type against the three known classes in
// turn. The engine is kept as it was given; each handler receives a copy and completes it itself.
IntentHandler::IntentHandler(IntentEngine engine) : m_engine(std::move(engine)) {}

std::shared_ptr<IntentHandling> IntentHandler::handlerForIntent(const Intent& intent) const {
  if (dynamic_cast<const CreateCompressedPDFIntent*>(&intent))
    return std::make_shared<CreateCompressedPDFIntentHandler>(m_engine);
  if (dynamic_cast<const RunImageExtractionIntent*>(&intent))
    return std::make_shared<RunImageExtractionIntentHandler>(m_engine);
  if (dynamic_cast<const CreateBitmapPDFIntent*>(&intent))
    return std::make_shared<CreateBitmapPDFIntentHandler>(m_engine);
  // A caller must check for null: an intent of another class is logged here and gets no handler.
  platform::log(QStringLiteral("Unhandled intent type: ") + intent.description());
  return nullptr;
}

}  // namespace intents
