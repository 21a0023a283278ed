/*
 * Turns direct byte buffers into Input views and finished answers into new Java objects. The way
 * in copies nothing: the Input points into the buffer's own memory and is good only while that
 * buffer stays alive. The way out copies, and a null result stands for failure.
 */
#include "exports/jni/binding.h"

#include <limits>

namespace zanthagent::exports::jni {

internal::Input input_of(JNIEnv* env, jobject buffer, jlong length) {
    // A null buffer is tested here: the JVM does not accept one for a buffer address.
    if (env == nullptr || buffer == nullptr) return {};
    const void* address = env->GetDirectBufferAddress(buffer);
    if (address == nullptr) return {};
    return {static_cast<const std::uint8_t*>(address), length < 0 ? 0 : static_cast<std::uint64_t>(length)};
}

jbyteArray byte_array_of(JNIEnv* env, const internal::Outcome& outcome) {
    if (env == nullptr || outcome.kind() != internal::Outcome::Kind::Answer) return nullptr;
    const std::string& bytes = outcome.bytes();
    // Java array lengths are signed 32-bit, so an answer above 2147483647 bytes is refused here;
    // the cast below would otherwise not keep its size.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<jsize>::max())) return nullptr;
    const auto n = static_cast<jsize>(bytes.size());
    jbyteArray array = env->NewByteArray(n);
    if (array == nullptr) return nullptr;
    env->SetByteArrayRegion(array, 0, n, reinterpret_cast<const jbyte*>(bytes.data()));
    return array;
}

jstring java_string_of(JNIEnv* env, std::u16string_view units) {
    if (env == nullptr || units.size() > static_cast<std::size_t>(std::numeric_limits<jsize>::max())) return nullptr;
    return env->NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
}

}  // namespace zanthagent::exports::jni
