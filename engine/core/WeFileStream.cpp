/*
 * Wraps a C stdio handle as a binary stream with a read-ahead buffer and an optional XOR of every
 * byte passing through, and adds a small text writer. Reads run through Read, which serves bytes
 * from the buffer, refills it, or reads straight into the caller's memory. bufferStart is -1 when
 * nothing is buffered and otherwise the file offset of buffer[0], with position and fill indexing
 * into it. Writes first call SwitchTo, which drops the buffer and puts the handle at the logical
 * position. size is the logical end of file: reads stop there and writes raise it. Values are
 * stored little-endian whatever the host, and a string is a 16-bit length, its bytes and a zero
 * byte.
 */
#include "WeFileStream.h"

#include "win32/Win32Files.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

// Clang before 16 names a cloned function's resolver apart from the function, so that no other
// unit can call it; the fuzz targets it builds take the one default version.
#if defined(__clang__) && __clang_major__ < 16
#define WE_AVX2_CLONES
#else
#define WE_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// Two 32-byte lanes a step, built for AVX2 where the processor has it, so that the XOR keeps
// pace with memory.
WE_AVX2_CLONES void WeScrambleBytes(void* bytes, int64_t count)
{
    using Lane = uint8_t __attribute__((vector_size(32)));
    // Adding the scalar to a zero vector sets all 32 lanes to the key byte.
    const Lane key = Lane{} + WeScrambleKey;
    auto* data = static_cast<uint8_t*>(bytes);
    int64_t i = 0;
    // Each step handles 64 bytes through memcpy, so the pointer need not be aligned; for 70 bytes
    // one step covers bytes 0 to 63 and the tail loop below the last 6.
    for (; i + 2 * static_cast<int64_t>(sizeof(Lane)) <= count; i += 2 * sizeof(Lane))
    {
        Lane low, high;
        std::memcpy(&low, data + i, sizeof low);
        std::memcpy(&high, data + i + sizeof low, sizeof high);
        low ^= key;
        high ^= key;
        std::memcpy(data + i, &low, sizeof low);
        std::memcpy(data + i + sizeof low, &high, sizeof high);
    }
    for (; i < count; ++i)
        data[i] ^= WeScrambleKey;
}

// The buffer holds the file's bytes as stored, still scrambled; they are unscrambled only as they
// are copied out to a caller.
WeFileStream::WeFileStream() : buffer(new uint8_t[BufferCapacity]) {}

WeFileStream::~WeFileStream()
{
    Close();
}

// True when the path can be opened for binary reading; the probe handle is closed again at once
// and the stream's own state is not touched.
bool WeFileStream::Exists(const WeString& path)
{
    FILE* probe = win32::OpenFile(path.GetData(), "rb");
    if (!probe)
        return false;
    std::fclose(probe);
    return true;
}

// Shared by Open, Create and OpenAppend: whatever was open is closed first, so the buffer is
// dropped and the previous handle released before the new one is taken.
bool WeFileStream::OpenMode(const WeString& path, const char* mode, bool keepSize)
{
    Close();
    file = win32::OpenFile(path.GetData(), mode);
    if (!file)
        return false;
    // The stream buffers its own reads; a stdio buffer under it would split a large read into
    // extra syscalls and copies whenever the entry does not start on a block boundary.
    if (!std::strpbrk(mode, "wa+"))
        std::setvbuf(file, nullptr, _IONBF, 0);
    open = true;
    name = path;
    win32::SeekFile(file, 0, SEEK_SET);
    // Only Open takes the file's current length as size; Create and OpenAppend start at 0, so
    // nothing can be read until a write raises size to the handle's position.
    size = keepSize ? GetFileSize() : 0;
    return true;
}

bool WeFileStream::Open(const WeString& path, bool readWrite)
{
    return OpenMode(path, readWrite ? "rb+" : "rb", true);
}

bool WeFileStream::Create(const WeString& path)
{
    return OpenMode(path, "wb+", false);
}

bool WeFileStream::OpenAppend(const WeString& path)
{
    return OpenMode(path, "ab+", false);
}

// Returns false only when fclose reports a failure, which includes a failed final flush; with no
// file open it returns true.
bool WeFileStream::Close()
{
    DropBuffer();
    const bool flushed = !file || std::fclose(file) == 0;
    file = nullptr;
    open = false;
    lastAccess = LastAccess::None;
    return flushed;
}

// With bufferStart at -1, Tell and Read ask the handle for its position instead of deriving it
// from the buffer.
void WeFileStream::DropBuffer()
{
    bufferStart = -1;
    position = 0;
    fill = 0;
}

int64_t WeFileStream::HandlePosition() const
{
    return file ? win32::TellFile(file) : 0;
}

// Measures by seeking to the end and back, so the handle's position is restored; a failing tell
// gives 0 rather than a negative size.
int64_t WeFileStream::GetFileSize() const
{
    if (!file)
        return 0;
    const int64_t here = win32::TellFile(file);
    win32::SeekFile(file, 0, SEEK_END);
    const int64_t end = win32::TellFile(file);
    win32::SeekFile(file, here, SEEK_SET);
    return end < 0 ? 0 : end;
}

// The handle reads ahead of the caller, so while a buffer is in use the logical position is the
// buffer's file offset plus the read index.
int64_t WeFileStream::Tell() const
{
    return bufferStart >= 0 ? bufferStart + position : HandlePosition();
}

bool WeFileStream::Seek(int64_t offset, int origin)
{
    if (!file)
        return false;
    // A relative seek counts from the logical position, but the handle stands at the end of the
    // buffered block, so this must run before DropBuffer. Example: bufferStart 100, fill 50,
    // position 10 gives Tell 110 and handle 150, so Seek(5, SEEK_CUR) seeks -35 from 150 and lands
    // on 115.
    if (origin == SEEK_CUR && bufferStart >= 0)
        offset += Tell() - HandlePosition();
    DropBuffer();
    lastAccess = LastAccess::None;
    if (win32::SeekFile(file, offset, origin) != 0)
        return false;
    // An empty buffer marks where the handle stands, so that the next read need not ask it.
    if (origin == SEEK_SET)
        bufferStart = offset;
    return true;
}

bool WeFileStream::Eof() const
{
    // Compares the logical position with size, not the handle's end-of-file flag.
    return Tell() >= size;
}

// The C library wants a positioning call between reading and writing; a buffered block also
// means the handle runs ahead of the logical position, so a write must start from the latter.
void WeFileStream::SwitchTo(LastAccess access)
{
    // Writing from inside a buffered block moves the handle back to the logical position, and that
    // seek also serves as the positioning call the C library wants.
    if (access == LastAccess::Write && bufferStart >= 0)
    {
        const int64_t logical = Tell();
        DropBuffer();
        win32::SeekFile(file, logical, SEEK_SET);
    }
    else if (lastAccess != LastAccess::None && lastAccess != access)
        win32::SeekFile(file, 0, SEEK_CUR);
    lastAccess = access;
}

int64_t WeFileStream::ReadDirect(uint8_t* destination, int64_t count)
{
    // Bytes come straight from the handle, so they are unscrambled here; only the count actually
    // read is touched, and a short read leaves the rest of the destination as it was.
    const size_t got = std::fread(destination, 1, static_cast<size_t>(count), file);
    if (scrambled)
        WeScrambleBytes(destination, static_cast<int64_t>(got));
    return static_cast<int64_t>(got);
}

int64_t WeFileStream::Read(void* destination, int64_t count)
{
    if (count <= 0 || !file)
        return 0;
    auto* out = static_cast<uint8_t*>(destination);
    // Bytes already buffered are served first, at most count of them; fill minus position may be
    // 0.
    const int64_t buffered = std::min<int64_t>(fill - position, count);
    if (buffered > 0)
    {
        std::memcpy(out, buffer.get() + position, static_cast<size_t>(buffered));
        if (scrambled)
            WeScrambleBytes(out, buffered);
        position += static_cast<int32_t>(buffered);
    }
    // What the buffer could not supply; when it covered everything the call ends without touching
    // the handle.
    int64_t rest = count - std::max<int64_t>(buffered, 0);
    if (rest == 0)
        return count;
    // A buffer, even an empty one, ends where the handle stands: no need to ask the handle.
    const int64_t start = bufferStart >= 0 ? bufferStart + fill : HandlePosition();
    DropBuffer();
    // The previous buffer is already dropped; SwitchTo only issues the positioning call when the
    // last access was a write.
    SwitchTo(LastAccess::Read);
    const int64_t done = count - rest;
    // Reads never go past size: start 990, size 1000 and rest 20 leave rest 10, and at or past the
    // end rest becomes 0 and only the buffered part is returned.
    rest = std::min(rest, std::max<int64_t>(size - start, 0));
    if (rest == 0)
        return done;
    // A read that reaches size, or is at least as large as the buffer, goes straight into the
    // caller's memory instead of passing through the buffer.
    if (start + rest >= size || rest >= capacity)
    {
        const int64_t got = ReadDirect(out + done, rest);
        bufferStart = start + got; // an empty buffer that marks the handle's place
        return done + got;
    }
    // Otherwise the buffer is refilled from start with as much as fits, never past size. Example:
    // buffer at 0 with fill 256 and position 250, a 20-byte read takes 6 buffered bytes, refills
    // from 256, serves the other 14 and leaves position 14.
    const int64_t length = std::min<int64_t>(size - start, capacity);
    const size_t got = std::fread(buffer.get(), 1, static_cast<size_t>(length), file);
    bufferStart = start;
    fill = static_cast<int32_t>(got);
    // fread may return fewer bytes than asked, so no more than fill is served.
    const int64_t served = std::min<int64_t>(rest, fill);
    std::memcpy(out + done, buffer.get(), static_cast<size_t>(served));
    if (scrambled)
        WeScrambleBytes(out + done, served);
    position = static_cast<int32_t>(served);
    return done + served;
}

bool WeFileStream::ReadExactly(void* destination, int64_t count)
{
    // On a short read the whole destination, bytes already read included, is zeroed, so a failed
    // field reads as zero rather than half-filled.
    if (Read(destination, count) == count)
        return true;
    std::memset(destination, 0, static_cast<size_t>(count));
    return false;
}

template <typename T> T WeFileStream::ReadLittle()
{
    uint8_t bytes[sizeof(T)];
    // The fast path unscrambles inline by XOR with the key, or with 0 when the stream is not
    // scrambled, instead of going through Read.
    if (fill - position >= static_cast<int32_t>(sizeof(T)))
    {
        // Most record fields come from the buffer: skip the general road.
        const uint8_t key = scrambled ? WeScrambleKey : 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = buffer[static_cast<size_t>(position) + i] ^ key;
        position += static_cast<int32_t>(sizeof(T));
    }
    else
        ReadExactly(bytes, sizeof(T));
    // Assembled in an unsigned type so the shifts do not sign-extend: bytes 0x34, 0x12 give
    // 0x1234. A failed read was zeroed by ReadExactly, so the value is then 0.
    std::make_unsigned_t<T> value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i);
    return static_cast<T>(value);
}

int16_t WeFileStream::ReadShort()
{
    return ReadLittle<int16_t>();
}

int32_t WeFileStream::ReadInt()
{
    return ReadLittle<int32_t>();
}

int64_t WeFileStream::ReadInt64()
{
    return ReadLittle<int64_t>();
}

uint8_t WeFileStream::ReadByte()
{
    return ReadLittle<uint8_t>();
}

bool WeFileStream::ReadBool()
{
    return ReadByte() != 0;
}

float WeFileStream::ReadFloat()
{
    // The four bytes are the float's bit pattern, low byte first.
    return std::bit_cast<float>(ReadLittle<uint32_t>());
}

void WeFileStream::ReadString(WeString& text)
{
    // The length is taken as unsigned, so any stored length up to 65535 is accepted.
    const auto length = static_cast<uint16_t>(ReadShort());
    text.Resize(length);
    if (length == 0)
        return;
    // An empty string has no terminator on disk, matching WriteString; otherwise the byte after
    // the text is consumed without checking its value, and a failure on either read leaves text
    // empty.
    const bool whole = ReadExactly(text.GetBuffer(), length);
    uint8_t terminator = 0;
    if (!whole || !ReadExactly(&terminator, 1))
        text = "";
}

void WeFileStream::ReadFloats(float* destination, int count)
{
    // A failed element reads as 0 and the loop goes on, so all count floats are attempted.
    for (int i = 0; i < count; ++i)
        destination[i] = ReadFloat();
}

void WeFileStream::ReadVector(float* xyz)
{
    ReadFloats(xyz, 3);
}

void WeFileStream::ReadVector4(float* xyzw)
{
    ReadFloats(xyzw, 4);
}

void WeFileStream::ReadMatrix(float* rows)
{
    ReadFloats(rows, 16);
}

bool WeFileStream::Write(const void* source, int64_t count)
{
    // A zero-length write succeeds and a negative count fails, both without touching the handle.
    if (count <= 0)
        return count == 0;
    if (!file)
        return false;
    SwitchTo(LastAccess::Write);
    const auto* in = static_cast<const uint8_t*>(source);
    bool complete = true;
    if (!scrambled)
        complete = std::fwrite(in, 1, static_cast<size_t>(count), file) == static_cast<size_t>(count);
    else
    {
        // Scrambled data goes out through this stack copy so the caller's bytes are left
        // unchanged; 10000 bytes are written as 4096, 4096 and 1808, stopping after the first
        // short write.
        uint8_t chunk[4096];
        for (int64_t done = 0; done < count && complete; done += sizeof chunk)
        {
            const size_t part = static_cast<size_t>(std::min<int64_t>(count - done, sizeof chunk));
            std::memcpy(chunk, in + done, part);
            WeScrambleBytes(chunk, static_cast<int64_t>(part));
            complete = std::fwrite(chunk, 1, part, file) == part;
        }
    }
    // size grows to the handle's position after the write and never shrinks, so overwriting inside
    // the file leaves it as it was.
    size = std::max(size, HandlePosition());
    return complete;
}

template <typename T> bool WeFileStream::WriteLittle(T value)
{
    uint8_t bytes[sizeof(T)];
    // Low byte first, taken from the unsigned bits so negative values shift without sign
    // extension; WriteInt(0x01020304) writes 04 03 02 01.
    const auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    return Write(bytes, sizeof(T));
}

bool WeFileStream::WriteShort(int16_t value)
{
    return WriteLittle(value);
}

bool WeFileStream::WriteInt(int32_t value)
{
    return WriteLittle(value);
}

bool WeFileStream::WriteByte(uint8_t value)
{
    return WriteLittle(value);
}

bool WeFileStream::WriteBool(bool value)
{
    return WriteByte(value ? 1 : 0);
}

// The second argument is ignored here; the value goes out as its 32-bit pattern.
bool WeFileStream::WriteFloat(float value, int)
{
    return WriteLittle(std::bit_cast<uint32_t>(value));
}

bool WeFileStream::WriteString(const WeString& text)
{
    const int64_t full = text.GetLength();
    // Text longer than 65535 bytes is cut to 65535, and the call then returns false even when
    // every byte was written.
    const auto length = static_cast<uint16_t>(std::min<int64_t>(full, 0xFFFF));
    bool complete = WriteShort(static_cast<int16_t>(length));
    if (length > 0)
    {
        // Each part is still attempted after an earlier failure, and an empty string gets no
        // terminator.
        complete = Write(text.GetData(), length) && complete;
        complete = WriteByte(0) && complete;
    }
    return complete && length == full;
}

bool WeFileStream::WriteFloats(const float* source, int count)
{
    bool complete = true;
    for (int i = 0; i < count; ++i)
        complete = WriteFloat(source[i]) && complete;
    return complete;
}

bool WeFileStream::WriteVector(const float* xyz)
{
    return WriteFloats(xyz, 3);
}

bool WeFileStream::WriteVector4(const float* xyzw)
{
    return WriteFloats(xyzw, 4);
}

bool WeFileStream::WriteMatrix(const float* rows)
{
    return WriteFloats(rows, 16);
}

WeTextStream::~WeTextStream()
{
    Close();
}

bool WeTextStream::Open(const WeString& path)
{
    Close();
    // Text mode with w+, so an existing file is truncated.
    file = win32::OpenFile(path.GetData(), "wt+");
    open = file != nullptr;
    return open;
}

void WeTextStream::Close()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    open = false;
}

bool WeTextStream::WriteBytes(const char* bytes, size_t count)
{
    // False with no file open or on a short write.
    return file && std::fwrite(bytes, 1, count, file) == count;
}

bool WeTextStream::WriteInt(int32_t value)
{
    // Any int32 needs at most 11 characters, so 16 bytes always suffice for to_chars.
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return WriteBytes(text, static_cast<size_t>(result.ptr - text));
}

bool WeTextStream::WriteFloat(float value, int precision)
{
    char text[128];
    // Decimals are limited to 0 through 40; if the fixed form does not fit 128 bytes to_chars
    // fails and nothing is written.
    const int decimals = std::clamp(precision, 0, 40);
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return false;
    return WriteBytes(text, static_cast<size_t>(result.ptr - text));
}

bool WeTextStream::WriteString(const WeString& text)
{
    // strlen stops at the first zero byte, so text after an embedded zero is not written.
    return WriteBytes(text.GetData(), std::strlen(text.GetData()));
}
