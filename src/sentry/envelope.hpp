#pragma once

#include <string>
#include <string_view>

#include "sentry/dsn.hpp"
#include "sentry/event.hpp"

namespace vintrel_lib::sentry {

inline constexpr const char* kEnvelopeContentType = "application/x-sentry-envelope";

// An envelope of one event: the envelope header, the item header whose length counts the
// payload's bytes, and the payload, each on one line ending in "\n". Invalid UTF-8 in the event
// is replaced, never thrown on.
std::string make_envelope(const Event& event, const Dsn& dsn, std::string_view sent_at);

}  // namespace vintrel_lib::sentry
