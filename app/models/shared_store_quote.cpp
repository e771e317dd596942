#include "models/shared_store_quote.h"

#include <nlohmann/json.hpp>

namespace quelvo {

SharedStoreQuote SharedStoreQuote::fromJson(const RecordJson& object) {
  namespace rj = record_json;
  SharedStoreQuote q;
  q.provider = rj::text(rj::member(object, "provider"));
  q.territory = rj::text(rj::member(object, "territory"));
  q.pricingId = rj::text(rj::member(object, "pricing_id"));
  q.productId = rj::text(rj::member(object, "product_id"));
  q.price = rj::text(rj::member(object, "price"));
  q.currency = rj::text(rj::member(object, "currency"));
  q.quoteId = rj::text(rj::member(object, "quote_id"));
  q.available = rj::trueOnly(rj::member(object, "available"));
  return q;
}

}  // namespace quelvo
