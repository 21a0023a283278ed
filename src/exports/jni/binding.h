// How the JNI methods move documents between Java and the export bodies: direct byte buffers in,
// new byte arrays and strings out, nothing ever thrown into Java.
#pragma once

#include <jni.h>

#include <string_view>

#include "exports/internal/frame.h"
#include "exports/internal/messages.h"

namespace zanthagent::exports::jni {

// The document in a direct byte buffer; a null, heap or otherwise non-direct buffer gives a null
// document. A negative length counts as an empty document.
internal::Input input_of(JNIEnv* env, jobject buffer, jlong length);

// A new byte array holding the answer; null for a contained fault, an answer that could not be
// encoded, or when the JVM refuses the array.
jbyteArray byte_array_of(JNIEnv* env, const internal::Outcome& outcome);

// A new Java string of UTF-16 units; null when the JVM refuses it.
jstring java_string_of(JNIEnv* env, std::u16string_view units);

// Runs a body that answers a document in the containment scope; its answer as a byte array.
template <class Body>
jbyteArray framed(JNIEnv* env, Body&& body) noexcept {
    const internal::Outcome outcome = internal::contain_outcome([&] { return internal::encode(body()); });
    return byte_array_of(env, outcome);
}

}  // namespace zanthagent::exports::jni
