// zntext's codecs for Python: one-shot decode and encode, incremental
// Decoder and Encoder objects, codec look-up and split points. Errors follow
// Python's codec conventions: "strict" raises UnicodeDecodeError or
// UnicodeEncodeError at the first bad position, "replace" writes U+FFFD (or
// the codec's substitute), "ignore" drops what cannot be converted.

#include "bindings.h"
#include "pystring.h"

#include <zntext/codecs.h>

#include <memory>
#include <string>

namespace ZnPython {

namespace {

// Only Ignore changes how the library converts, through setSkipInvalid. Strict converts the same
// way as Replace, then checks for a recorded failure and raises instead of returning the text.
enum class Errors { Strict, Replace, Ignore };

Errors parseErrors(const std::string &errors)
{
    if (errors == "strict")
        return Errors::Strict;
    if (errors == "replace")
        return Errors::Replace;
    if (errors == "ignore")
        return Errors::Ignore;
    throw py::value_error("unknown error handler '" + errors + "' (use strict, replace or ignore)");
}

// Throws ValueError for an unknown name, so callers can use the returned pointer without a null
// test.
const ZnTextCodec *codecNamed(const std::string &name)
{
    const ZnTextCodec *codec = ZnTextCodec::codecForName(ZnByteArray(name.data(), ZnSizeType(name.size())));
    if (!codec)
        throw py::value_error("unknown codec: " + name);
    return codec;
}

std::string nameOf(const ZnTextCodec *codec) { return codec->codecName().toStdString(); }

// The bytes of any object with the buffer protocol, read without a copy.
struct Bytes {
    explicit Bytes(const py::buffer &object) : view(object.request())
    {
        // The data is read as one run of bytes, so a view with gaps is refused: memoryview(b)[::2]
        // has stride 2 but item size 1.
        if (view.ndim > 1 || (view.ndim == 1 && view.strides[0] != view.itemsize))
            throw py::type_error("expected a contiguous bytes-like object");
        // Counts bytes rather than items: three 4-byte items give 12.
        size = ZnSizeType(view.size * view.itemsize);
    }
    const char *data() const { return static_cast<const char *>(view.ptr); }
    // Owns the buffer export, so the pointer from data() must not be used after this object is
    // gone.
    py::buffer_info view;
    ZnSizeType size;
};

// Codecs take int sizes: longer input is converted in pieces (a decoder
// carries split sequences over).
constexpr ZnSizeType pieceSize = ZnSizeType(1) << 30;

// Keeps conversion state between decode() calls. The library decoder reports failures by offset in
// the whole stream, and `fed` lets raise() turn these into offsets in the current input.
class Decoder {
public:
    Decoder(const std::string &codec, const std::string &errors)
        : mode(parseErrors(errors))
    {
        // Runs in the body because reset() reads `mode`, which is set by then.
        reset(codecNamed(codec));
    }

    py::str decode(const py::buffer &input, bool final)
    {
        const Bytes bytes(input);
        ZnString text;
        {
            OptionalUnlock unlock(bytes.size > unlockedAbove);
            // Each length passed is at most 2^30 and so fits an int: 2.5 GiB is fed as pieces of
            // 1, 1 and 0.5 GiB to the same decoder.
            for (ZnSizeType done = 0; done < bytes.size; done += pieceSize)
                text += decoder->toUnicode(bytes.data() + done, int(std::min(pieceSize, bytes.size - done)));
        }
        // Must precede the checks below: raise() subtracts this input's size from `fed` to find
        // where the input began.
        fed += bytes.size;
        if (mode == Errors::Strict && decoder->hasFailure())
            raise(input, decoder->firstInvalidOffset(), "invalid or unmapped byte sequence");
        // Without `final` an incomplete tail stays in the decoder for the next call. An empty
        // input with `final` set still gets here, so it can be used to close a stream.
        if (final && decoder->needsMoreData()) {
            // An incomplete character at the end of the input.
            if (mode == Errors::Strict)
                raise(input, fed - 1, "incomplete multi-byte sequence at the end of the input");
            // The whole tail becomes one U+FFFD, however many bytes it had; Ignore adds nothing,
            // yet the tail is counted in both modes.
            if (mode == Errors::Replace)
                text += ZnChar(0xfffd);
            ++truncated;
            reset(decoder->codec());
        }
        return toPython(text);
    }

    std::string codecName() const { return nameOf(decoder->codec()); }
    ZnSizeType invalidCount() const { return decoder->invalidCount() + truncated; }
    ZnSizeType firstInvalidOffset() const { return decoder->firstInvalidOffset(); }

private:
    // A fresh decoder: the one that held an incomplete tail is dropped with it.
    void reset(const ZnTextCodec *codec)
    {
        decoder = std::make_unique<ZnTextDecoder>(codec);
        // The skip setting belongs to the decoder object, so it has to be applied again to each
        // new one.
        decoder->setSkipInvalid(mode == Errors::Ignore);
    }

    [[noreturn]] void raise(const py::buffer &input, ZnSizeType absolute, const char *reason)
    {
        // Offsets in the exception are relative to the object given.
        const Bytes bytes(input);
        // With 10 bytes fed earlier and 5 now, `fed` is 15 and a failure at 12 gives 12 - (15 - 5)
        // = 2. A sequence that began in an earlier piece would give a negative offset and is
        // reported at 0.
        const ZnSizeType start = std::max<ZnSizeType>(0, absolute - (fed - bytes.size));
        PyObject *error = PyUnicodeDecodeError_Create(codecName().c_str(), bytes.data(), bytes.size,
                                                      Py_ssize_t(start), Py_ssize_t(start + 1), reason);
        // PyErr_SetObject takes its own reference, so the one from the create call is dropped
        // next. The error must be set before error_already_set is constructed, because that
        // constructor fetches the pending Python error.
        PyErr_SetObject(PyExc_UnicodeDecodeError, error);
        Py_XDECREF(error);
        throw py::error_already_set();
    }

    std::unique_ptr<ZnTextDecoder> decoder;
    Errors mode;
    ZnSizeType fed = 0;
    // Incomplete tails closed by a final call, which invalidCount() adds to the decoder's own
    // count.
    ZnSizeType truncated = 0;
};

// The counterpart of Decoder for text: one library encoder lives across calls, and `fed` counts
// units rather than bytes. There is no final flag, so encode() never closes the stream.
class Encoder {
public:
    Encoder(const std::string &codec, const std::string &errors)
        : encoder(codecNamed(codec)), mode(parseErrors(errors))
    {
        encoder.setSkipInvalid(mode == Errors::Ignore);
    }

    py::bytes encode(const py::str &input)
    {
        // The text is copied out of the Python object first, so the loop can run without the GIL.
        const ZnString text = fromPython(input);
        ZnByteArray bytes;
        {
            OptionalUnlock unlock(text.size() > unlockedAbove);
            for (ZnSizeType done = 0; done < text.size(); done += pieceSize)
                bytes += encoder.fromUnicode(text.unicode() + done, int(std::min(pieceSize, text.size() - done)));
        }
        // Where this text starts in the stream; the encoder's failure offset counts from the first
        // call, so this is subtracted from it below.
        const ZnSizeType before = fed;
        fed += text.size();
        if (mode == Errors::Strict && encoder.hasFailure()) {
            const ZnSizeType unit = std::max<ZnSizeType>(0, encoder.firstInvalidOffset() - before);
            // Python indexes str by code point, while the library counts UTF-16 units. The two
            // part after a character outside the BMP: in "a😀é" the é is unit 3 but code point 2.
            const ZnSizeType start = CodePointIndex(text)(unit);
            py::object exception = py::reinterpret_steal<py::object>(PyObject_CallFunction(
                PyExc_UnicodeEncodeError, "sOnns", nameOf(encoder.codec()).c_str(), input.ptr(), Py_ssize_t(start),
                Py_ssize_t(start + 1), "character not encodable in this codec"));
            // A null result means that building the exception itself failed; Python then already
            // has an error pending, and that one is passed on.
            if (!exception)
                throw py::error_already_set();
            PyErr_SetObject(PyExc_UnicodeEncodeError, exception.ptr());
            throw py::error_already_set();
        }
        return py::bytes(bytes.constData(), std::size_t(bytes.size()));
    }

    std::string codecName() const { return nameOf(encoder.codec()); }
    ZnSizeType invalidCount() const { return encoder.invalidCount(); }
    ZnSizeType firstInvalidOffset() const { return encoder.firstInvalidOffset(); }

private:
    ZnTextEncoder encoder;
    Errors mode;
    ZnSizeType fed = 0;
};

ZnSizeType splitPoint(const std::string &codec, const py::buffer &data, ZnSizeType offset)
{
    // The view has to outlive the splitPoint call, which reads through its pointer.
    const Bytes bytes(data);
    return codecNamed(codec)->splitPoint(bytes.data(), bytes.size, offset);
}

py::dict codecInfo(const std::string &name)
{
    const ZnTextCodec *codec = codecNamed(name);
    py::list aliases;
    for (const ZnByteArray &alias : codec->aliases())
        aliases.append(py::str(alias.toStdString()));
    py::dict info;
    // The name the codec reports, which can differ from the spelling that was looked up.
    info["name"] = nameOf(codec);
    info["mib"] = codec->mibNumber();
    info["aliases"] = aliases;
    return info;
}

} // namespace

void bindCodecs(py::module_ &m)
{
    m.def(
        "codecs",
        [] {
            py::list names;
            for (const ZnByteArray &name : ZnTextCodec::availableCodecs())
                names.append(py::str(name.toStdString()));
            return names;
        },
        "The names of the registered codecs.");
    m.def("codec_info", &codecInfo, py::arg("name"),
          "A codec's canonical name, MIB number and aliases (look-up is lenient about case and punctuation).");
    m.def(
        "decode",
        [](const py::buffer &data, const std::string &codec, const std::string &errors) {
            Decoder decoder(codec, errors);
            // Passes true for `final` so that an incomplete character at the end is raised,
            // replaced or counted; with false it would be left in a decoder that is about to be
            // destroyed.
            return decoder.decode(data, true);
        },
        py::arg("data"), py::arg("codec"), py::arg("errors") = "replace", "Bytes to str through a zntext codec.");
    m.def(
        "encode",
        [](const py::str &text, const std::string &codec, const std::string &errors) {
            // A new Encoder per call means no state from earlier text, and error positions that
            // count from the start of this string.
            Encoder encoder(codec, errors);
            return encoder.encode(text);
        },
        py::arg("text"), py::arg("codec"), py::arg("errors") = "replace", "str to bytes through a zntext codec.");
    m.def("split_point", &splitPoint, py::arg("codec"), py::arg("data"), py::arg("offset"),
          "The first offset at or after `offset` where `data` (a stream from its start) may be cut so that both "
          "pieces decode on their own; len(data) when none follows, -1 when the codec cannot be split.");

    // Since `final` defaults to False, callers pass True with the last piece to have a cut-off
    // sequence reported.
    py::class_<Decoder>(m, "Decoder", "Decodes bytes in pieces; sequences split between pieces are carried over.")
        .def(py::init<const std::string &, const std::string &>(), py::arg("codec"), py::arg("errors") = "replace")
        .def("decode", &Decoder::decode, py::arg("data"), py::arg("final") = false)
        .def_property_readonly("codec", &Decoder::codecName)
        .def_property_readonly("invalid_count", &Decoder::invalidCount)
        .def_property_readonly("first_invalid_offset", &Decoder::firstInvalidOffset);
    py::class_<Encoder>(m, "Encoder", "Encodes text in pieces, carrying the codec's state.")
        .def(py::init<const std::string &, const std::string &>(), py::arg("codec"), py::arg("errors") = "replace")
        .def("encode", &Encoder::encode, py::arg("text"))
        .def_property_readonly("codec", &Encoder::codecName)
        .def_property_readonly("invalid_count", &Encoder::invalidCount)
        .def_property_readonly("first_invalid_offset", &Encoder::firstInvalidOffset);
}

} // namespace ZnPython
