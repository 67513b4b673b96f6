/*
 * Turns an RGBA picture into JPEG 2000 bytes in memory. The encoder first spreads the pixels over
 * one sample plane per channel, applying premultiplication, then the YCC conversion, then scaling
 * to the wanted precision. OpenJPEG then writes through callbacks into a growing byte buffer, and
 * its error messages gather in a string that ends up in the exception. Premultiplied alpha needs a
 * last step that patches the finished bytes, so it works only for boxed output with an alpha
 * channel.
 */
#include "tests/support/jpeg2000_fixture.hpp"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace glyphmill::testing {
namespace {

// An output file in memory for OpenJPEG's stream callbacks. It needs a position of its own because
// the JP2 writer goes back to fill in a box length once the codestream's size is known.
struct MemoryWriter {
    std::vector<std::uint8_t> bytes;
    std::size_t offset = 0;

    static OPJ_SIZE_T write(void* buffer, OPJ_SIZE_T count, void* user)
    {
        auto& self = *static_cast<MemoryWriter*>(user);
        // Grows only when the write passes the end, so a write after seeking back overwrites in
        // place.
        if (self.bytes.size() < self.offset + count)
            self.bytes.resize(self.offset + count);
        std::memcpy(self.bytes.data() + self.offset, buffer, count);
        self.offset += count;
        return count;
    }
    static OPJ_OFF_T skip(OPJ_OFF_T count, void* user)
    {
        auto& self = *static_cast<MemoryWriter*>(user);
        // Moves the position alone; if it passes the end, the next write's resize fills the gap
        // with zeros.
        self.offset += static_cast<std::size_t>(count);
        return count;
    }
    static OPJ_BOOL seek(OPJ_OFF_T to, void* user)
    {
        static_cast<MemoryWriter*>(user)->offset = static_cast<std::size_t>(to);
        return OPJ_TRUE;
    }
};

void keepError(const char* message, void* user)
{
    *static_cast<std::string*>(user) += message;
}

// The number of wavelet resolutions for the shorter side: one more for each halving that leaves at
// least one pixel, up to 6. Side 1 gives 1, side 16 gives 5, and 32 or more gives 6.
int resolutionsFor(std::uint32_t side)
{
    int levels = 1;
    while ((2u << (levels - 1)) <= side && levels < 6)
        ++levels;
    return levels;
}

// OpenJPEG writes every alpha channel as plain opacity (type 1) in the channel definition box;
// this turns those entries into premultiplied opacity (type 2). A bare codestream has no box.
void markAlphaPremultiplied(std::vector<std::uint8_t>& jp2)
{
    static constexpr std::uint8_t kBox[] = {'c', 'd', 'e', 'f'};
    const auto box = std::search(jp2.begin(), jp2.end(), std::begin(kBox), std::end(kBox));
    if (box == jp2.end())
        throw std::runtime_error("no channel definition box to mark premultiplied");
    // The match is at the box type, so its content starts 4 bytes on: a big-endian entry count,
    // then 6 bytes for each entry.
    const std::size_t start = static_cast<std::size_t>(box - jp2.begin()) + 4;
    const std::size_t entries = std::size_t{jp2.at(start)} << 8 | jp2.at(start + 1);
    for (std::size_t i = 0; i < entries; ++i) {
        std::uint8_t& typeLow = jp2.at(start + 2 + i * 6 + 3);  // channel (2 bytes), type (2), association (2)
        // Colour channels have type 0 and are left alone.
        if (typeLow == 1)
            typeLow = 2;
    }
}

}  // namespace

std::vector<std::uint8_t> encodeJpeg2000(const image::Picture& picture, const Jpeg2000Layout& layout)
{
    const int channels = layout.channels;
    const bool alpha = channels == 2 || channels == 4;
    const int colours = alpha ? channels - 1 : channels;
    // The largest sample value: 255 for 8 bits, 65535 for 16.
    const std::uint32_t max = (1u << layout.precision) - 1;

    std::vector<opj_image_cmptparm_t> parameters(static_cast<std::size_t>(channels));
    for (auto& p : parameters) {
        // Zeroing also makes the samples unsigned and puts each component at the origin; steps of
        // 1 mean no subsampling.
        std::memset(&p, 0, sizeof p);
        p.dx = p.dy = 1;
        p.w = picture.width;
        p.h = picture.height;
        p.prec = static_cast<OPJ_UINT32>(layout.precision);
    }
    const OPJ_COLOR_SPACE space = colours == 1 ? OPJ_CLRSPC_GRAY : (layout.ycc ? OPJ_CLRSPC_SYCC : OPJ_CLRSPC_SRGB);
    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(
        opj_image_create(static_cast<OPJ_UINT32>(channels), parameters.data(), space), opj_image_destroy);
    if (!image)
        throw std::runtime_error("OpenJPEG could not make an image");
    // The image area is separate from the component sizes, and the encoder takes its extent from
    // here.
    image->x1 = picture.width;
    image->y1 = picture.height;
    // A non-zero value makes the JP2 encoder write the channel definition box that
    // markAlphaPremultiplied looks for.
    if (alpha)
        image->comps[channels - 1].alpha = layout.premultiplied ? 2 : 1;

    // Maps 0..1 to 0..max, clamping first so that rounding errors in the colour conversion cannot
    // leave the range. An 8-bit 128 becomes 128 again at 8 bits and 32896 (128 × 257) at 16.
    const auto scale = [&](double fraction) {
        return static_cast<OPJ_INT32>(std::lround(std::clamp(fraction, 0.0, 1.0) * max));
    };
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* in = picture.rgba.data() + i * 4;
        const double a = in[3] / 255.0;
        double rgb[3] = {in[0] / 255.0, in[1] / 255.0, in[2] / 255.0};
        if (layout.premultiplied)
            for (double& c : rgb)
                c *= a;
        // Chroma is centred on 0.5 to fit unsigned samples. Opaque pure red gives y 0.299, cb
        // 0.331 and cr 1.0, stored at 8 bits as 76, 84 and 255.
        if (layout.ycc) {
            const double y = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
            const double cb = 0.5 + (rgb[2] - y) / 1.772;
            const double cr = 0.5 + (rgb[0] - y) / 1.402;
            rgb[0] = y;
            rgb[1] = cb;
            rgb[2] = cr;
        }
        for (int c = 0; c < colours; ++c)
            image->comps[c].data[i] = c < 3 ? scale(rgb[c]) : 0;
        if (alpha)
            image->comps[channels - 1].data[i] = scale(a);
    }

    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    settings.cp_disto_alloc = 1;
    // OpenJPEG takes rate 0 as no rate limit, which together with the reversible wavelet keeps the
    // samples exact.
    settings.tcp_rates[0] = layout.lossless ? 0 : layout.ratio;
    settings.irreversible = layout.lossless ? 0 : 1;
    // The codec's own colour transform needs three colours, and would convert a second time if
    // they were already YCC. An alpha channel is not part of it.
    settings.tcp_mct = colours == 3 && !layout.ycc ? 1 : 0;
    settings.numresolution = resolutionsFor(std::min(picture.width, picture.height));

    // Declared before the codec, as `writer` is before the stream, so each outlives the object
    // that holds a pointer to it.
    std::string error;
    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(
        opj_create_compress(layout.boxed ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K), opj_destroy_codec);
    opj_set_error_handler(codec.get(), keepError, &error);
    MemoryWriter writer;
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(opj_stream_create(64 * 1024, OPJ_FALSE),
                                                                  opj_stream_destroy);
    opj_stream_set_write_function(stream.get(), MemoryWriter::write);
    opj_stream_set_skip_function(stream.get(), MemoryWriter::skip);
    opj_stream_set_seek_function(stream.get(), MemoryWriter::seek);
    opj_stream_set_user_data(stream.get(), &writer, nullptr);
    // Each call relies on the one before, so the chain stops at the first failure.
    if (!opj_setup_encoder(codec.get(), &settings, image.get()) ||
        !opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get()))
        throw std::runtime_error("OpenJPEG could not encode the fixture: " + error);
    // The stream still refers to `writer`, so it goes before the bytes are patched and returned.
    stream.reset();
    if (layout.premultiplied)
        markAlphaPremultiplied(writer.bytes);
    return writer.bytes;
}

}  // namespace glyphmill::testing
