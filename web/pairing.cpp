/*
 * Keeps the pairing code, the run of wrong tries and the digests of issued tokens. Pair checks the
 * lock, then the code, and on success stores a digest and returns the token itself; FindToken
 * later hashes what a browser presents and looks for that digest.
 */
#include "web/pairing.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cstring>

namespace veltrop::web {

// Differences are gathered with OR instead of leaving at the first one: "abc" against "abd" ends
// with 7, equal texts with 0.
bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

Pairing::Pairing(Clock clock) : clock_(std::move(clock)) { NewCode(); }

// Leaves the wrong-code count and any running lock as they are, so a fresh code does not lift a
// lock.
void Pairing::NewCode() {
  // bounded() draws without the modulo's bias.
  const quint32 number = QRandomGenerator::system()->bounded(1000000u);
  char text[8];
  // Padding keeps small draws at six digits: 42 becomes "000042".
  std::snprintf(text, sizeof text, "%06u", static_cast<unsigned>(number));
  code_ = text;
  code_used_ = false;
}

Pairing::Digest Pairing::DigestOf(std::string_view text) {
  const QByteArray hash = QCryptographicHash::hash(
      QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())),
      QCryptographicHash::Sha256);
  Digest digest{};
  std::memcpy(digest.data(), hash.constData(), digest.size());
  return digest;
}

Pairing::Result Pairing::Pair(std::string_view code) {
  const auto now = clock_();
  if (locked_until_) {
    if (now < *locked_until_) return {Outcome::kLocked, {}};
    // The count restarts with the expired lock; otherwise it would still stand at five and the
    // next wrong code would lock again at once.
    locked_until_.reset();
    wrong_in_a_row_ = 0;
  }
  if (ConstantTimeEquals(code, code_)) {
    if (code_used_) return {Outcome::kUsed, {}};
    code_used_ = true;
    wrong_in_a_row_ = 0;
    // Eight 32-bit words make 32 bytes, which become 43 base64url characters without padding.
    std::array<quint32, 8> random{};
    QRandomGenerator::system()->fillRange(random.data(), random.size());
    const QByteArray token =
        QByteArray(reinterpret_cast<const char*>(random.data()), sizeof random)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Digests are only appended, which keeps each token's index stable.
    tokens_.push_back(DigestOf(token.toStdString()));
    return {Outcome::kPaired, token.toStdString()};
  }
  if (++wrong_in_a_row_ >= kWrongCodesToLock) {
    locked_until_ = now + kLockTime;
    return {Outcome::kLocked, {}};
  }
  return {Outcome::kWrong, {}};
}

std::optional<size_t> Pairing::FindToken(std::string_view token) const {
  const Digest digest = DigestOf(token);
  const std::string_view wanted(reinterpret_cast<const char*>(digest.data()), digest.size());
  std::optional<size_t> found;
  // Every token is compared, so the time tells nothing of which one matched.
  for (size_t i = 0; i < tokens_.size(); ++i) {
    const std::string_view known(reinterpret_cast<const char*>(tokens_[i].data()),
                                 tokens_[i].size());
    if (ConstantTimeEquals(wanted, known)) found = i;
  }
  return found;
}

}  // namespace veltrop::web
