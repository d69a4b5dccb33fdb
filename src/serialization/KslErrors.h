/*
 * Gives the failures of stream decoding separate exception types under one base, so a handler can
 * tell a bad structure from a missing entry, a type mismatch or a wrong id, or catch them
 * together. The types add no data of their own and differ only in class and message text.
 */
#pragma once

#include <stdexcept>
#include <string>

namespace ksl
{
// Every failure of the stream library derives from this; callers catch it to fall back.
class SerializationError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class SerializationFormatError : public SerializationError
{
public:
    SerializationFormatError() : SerializationError ("wrong format structure") {}
};

class SerializationElementNotFoundError : public SerializationError
{
public:
    SerializationElementNotFoundError() : SerializationError ("element not found") {}
};

class SerializationElementTypeError : public SerializationError
{
public:
    explicit SerializationElementTypeError (const char* message = "element type error")
        : SerializationError (message) {}

    // These makers return the same class with another text, so a handler for type errors also
    // receives size and compression mismatches.
    static SerializationElementTypeError wrongPropertySize() { return SerializationElementTypeError ("wrong property size"); }
    static SerializationElementTypeError compressedAsUncompressed() { return SerializationElementTypeError ("reading compressed as uncompressed"); }
    static SerializationElementTypeError uncompressedAsCompressed() { return SerializationElementTypeError ("reading uncompressed as compressed"); }
};

class SerializationElementIdError : public SerializationError
{
public:
    SerializationElementIdError() : SerializationError ("wrong element id") {}
};
} // namespace ksl
