#include "iconset.hpp"

#include <algorithm>
#include <exception>
#include <optional>

#include "icns_error.hpp"
#include "jpeg2000.hpp"
#include "pixel_forms.hpp"
#include "platform/image/file_bytes.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/png_chunks.hpp"
#include "platform/image/png_file.hpp"
#include "platform/image/png_format.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_writer.hpp"
#include "platform/threads/step_run.hpp"
#include "platform/threads/worker_threads.hpp"

namespace glyphmill::icns {

const std::array<IconSlot, 10> kIconSlots = {{
    {"icon_16x16.png", 16, elementType("ic04"), true},
    {"icon_32x32.png", 32, elementType("ic05"), true},
    {"icon_16x16@2x.png", 32, elementType("ic11"), false},
    {"icon_32x32@2x.png", 64, elementType("ic12"), false},
    {"icon_128x128.png", 128, elementType("ic07"), false},
    {"icon_128x128@2x.png", 256, elementType("ic13"), false},
    {"icon_256x256.png", 256, elementType("ic08"), false},
    {"icon_256x256@2x.png", 512, elementType("ic14"), false},
    {"icon_512x512.png", 512, elementType("ic09"), false},
    {"icon_512x512@2x.png", 1024, elementType("ic10"), false},
}};

namespace {

bool isPng(std::span<const std::uint8_t> bytes)
{
    return image::pngformat::startsWithSignature(bytes);
}

std::string sizeText(std::uint32_t width, std::uint32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// The slot's file, read only up to IEND (so nothing that follows the picture goes into the
// icon) and of the slot's size, as its element: ARGB planes decoded from it, or its PNG bytes,
// which are still to be proven to decode (proveSlot).
Element readSlot(const IconSlot& slot, const std::filesystem::path& file)
{
    std::vector<std::uint8_t> bytes = image::readPngFile(file);
    const image::PngHeader header = image::readPngHeader(bytes, file);
    if (header.width != slot.pixels || header.height != slot.pixels)
        throw IcnsError(IcnsErrorCode::wrongSize, file,
                        "is " + sizeText(header.width, header.height) + " pixels, but its name calls for " +
                            sizeText(slot.pixels, slot.pixels));
    if (slot.argb)
        return {slot.type, packArgb(image::decodePng(bytes, file))};
    return {slot.type, std::move(bytes)};
}

// A picture whose data is damaged never becomes an element: the ARGB forms were decoded as they
// were read, and PNG bytes are proven to decode here.
void proveSlot(const IconSlot& slot, const Element& element, const std::filesystem::path& folder,
               const PackingAids& aids)
{
    if (!slot.argb)
        image::checkPngDecodes(element.payload, folder / slot.filename, aids.proven, aids.rooms);
}

// The element of the slot's file in `folder`, or nothing where there is no such file.
std::optional<Element> readSlotOf(const std::filesystem::path& folder, const IconSlot& slot)
{
    std::error_code error;
    const std::filesystem::path file = folder / slot.filename;
    const auto entry = std::filesystem::symlink_status(file, error);
    if (entry.type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    if (error)
        throw IcnsError(IcnsErrorCode::unreadable, file, error.message());
    // A link under an icon's name that leads nowhere is a fault to report, not an absent icon.
    const auto status = std::filesystem::status(file, error);
    if (error)
        throw IcnsError(IcnsErrorCode::unreadable, file, "is a link that leads to no file (" + error.message() + ")");
    if (!std::filesystem::is_regular_file(status))
        throw IcnsError(IcnsErrorCode::unreadable, file, "is not a regular file");
    return readSlot(slot, file);
}

void checkFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw IcnsError(IcnsErrorCode::notAFolder, folder, error ? error.message() : "is not a folder");
}

IcnsError noIconFiles(const std::filesystem::path& folder)
{
    return IcnsError(IcnsErrorCode::noIcons, folder,
                     "holds none of the icon files (icon_16x16.png ... icon_512x512@2x.png)");
}

// Every file read and proven in table order on the calling thread, then the container written.
void packOneByOne(const std::filesystem::path& folder, const ContainerWriter& write, const PackingAids& aids)
{
    checkFolder(folder);
    std::vector<Element> elements;
    for (const IconSlot& slot : kIconSlots)
        if (std::optional<Element> element = readSlotOf(folder, slot)) {
            proveSlot(slot, *element, folder, aids);
            elements.push_back(std::move(*element));
        }
    if (elements.empty())
        throw noIconFiles(folder);
    write(containerPieces(elements).pieces);
}

// The largest picture takes about as long to prove as all the others together, so a second
// thread brings the whole down to its time. A third was measured to cost more than it gave: each
// proof maps and unmaps its own room, and every unmapping interrupts the other threads. Where a
// generation hands over the proof of the largest, the others are all that is left to prove, and
// a third thread shares them: it halves the packer's path, and its room takes less than the
// largest's proof would have.
constexpr std::size_t kMaxThreads = 2;
constexpr std::size_t kMaxThreadsWithProof = 3;

constexpr std::size_t kSlots = kIconSlots.size();

std::size_t packingThreads(bool largestProven)
{
    return std::min(glyphmill::threads::availableProcessors(), largestProven ? kMaxThreadsWithProof : kMaxThreads);
}

// The largest file is read first and proven at once on the calling thread. Beside it, a thread
// of its own reads the other files in table order, another proves them, largest first, as soon
// as they are all read, and a third writes the container once every file is read, so writing
// overlaps the proofs. The fault reported is the one the one-by-one order meets first: files
// are read and proven in another order, but each fault ranks by its slot and the earliest wins;
// files after a fault in table order cannot change the outcome, so they are not started.
void packAtOnce(const std::filesystem::path& folder, std::size_t threads, const ContainerWriter& write,
                const PackingAids& aids)
{
    using glyphmill::threads::Place;
    using glyphmill::threads::Rank;
    // Each slot's fault, reading or proving, ranks at {kSlotFaults, slot}.
    constexpr std::size_t kSlotFaults = 0;
    constexpr std::size_t kNoFiles = 1;
    constexpr std::size_t kWriting = 2;
    std::size_t largest = 0;
    for (std::size_t slot = 1; slot < kSlots; ++slot)
        if (kIconSlots[slot].pixels > kIconSlots[largest].pixels)
            largest = slot;
    // Every slot, largest first; the largest itself is the calling thread's.
    std::vector<std::size_t> proofOrder(kSlots);
    for (std::size_t slot = 0; slot < kSlots; ++slot)
        proofOrder[slot] = slot;
    std::stable_sort(proofOrder.begin(), proofOrder.end(),
                     [](std::size_t a, std::size_t b) { return kIconSlots[a].pixels > kIconSlots[b].pixels; });

    checkFolder(folder);
    // Read in place and never moved, as they are proven and written from where they lie.
    std::array<std::optional<Element>, kSlots> bySlot;
    const auto read = [&](std::size_t slot) { bySlot[slot] = readSlotOf(folder, kIconSlots[slot]); };
    const auto prove = [&](std::size_t slot) {
        if (bySlot[slot])
            proveSlot(kIconSlots[slot], *bySlot[slot], folder, aids);
    };
    const auto anyFile = [&] {
        return std::any_of(bySlot.begin(), bySlot.end(), [](const auto& element) { return element.has_value(); });
    };

    glyphmill::threads::StepRun run;
    const auto besideLargest = [largest](auto step) {
        return [largest, step](std::size_t slot) {
            if (slot != largest)
                step(slot);
        };
    };
    const auto others =
        run.add({.rank = Rank{kSlotFaults, 0}, .place = Place::beside, .work = besideLargest(read), .parts = kSlots});
    const auto largestRead =
        run.add({.rank = Rank{kSlotFaults, largest}, .work = [&](std::size_t) { read(largest); }});
    run.add({.rank = Rank{kSlotFaults, 0},
             .place = Place::beside,
             .after = {others},
             .work = besideLargest(prove),
             .parts = kSlots,
             .threads = std::max<std::size_t>(threads, 2) - 1,
             .order = proofOrder});
    // A container with a file that cannot be read is never written.
    run.add({.rank = Rank{kWriting},
             .place = Place::beside,
             .after = {others, largestRead},
             .work =
                 [&](std::size_t) {
                     std::vector<ElementBytes> elements;
                     for (const std::optional<Element>& element : bySlot)
                         if (element)
                             elements.push_back({element->type, element->payload});
                     write(containerPieces(elements).pieces);
                 },
             .when = anyFile});
    run.add({.rank = Rank{kSlotFaults, largest}, .work = [&](std::size_t) { prove(largest); }});
    run.add({.rank = Rank{kNoFiles}, .after = {others}, .work = [&](std::size_t) {
                 if (!anyFile())
                     throw noIconFiles(folder);
             }});
    run.run();
}

std::string named(const Element& element)
{
    return "element \"" + toString(element.type) + "\" ";
}

const Element* find(const std::vector<Element>& elements, const ElementType& type)
{
    const auto it = std::find_if(elements.begin(), elements.end(), [&](const Element& e) { return e.type == type; });
    return it == elements.end() ? nullptr : &*it;
}

// The bytes become a file of the iconset as they are, so they must be proven to decode.
std::vector<std::uint8_t> checkedPng(const Element& element, std::uint32_t side, const std::filesystem::path& file)
{
    try {
        const image::PngHeader header = image::readPngHeader(element.payload);
        // Checked before decoding, so a header claiming a huge picture costs nothing.
        if (header.width != side || header.height != side)
            throw IcnsError(IcnsErrorCode::badElement, file,
                            named(element) + "holds a " + sizeText(header.width, header.height) +
                                " picture instead of " + sizeText(side, side));
        image::checkPngChunks(element.payload, {});
        image::checkPngDecodes(element.payload);
    } catch (const image::ImageError& error) {
        throw IcnsError(IcnsErrorCode::badElement, file, named(element) + describe(error.code()));
    }
    return element.payload;
}

std::vector<std::uint8_t> decodedJpeg2000(const Element& element, std::uint32_t side,
                                          const std::filesystem::path& file)
{
    try {
        return image::encodePng(decodeJpeg2000(element.payload, side));
    } catch (const Jpeg2000Error& error) {
        throw IcnsError(IcnsErrorCode::badElement, file, named(element) + error.what());
    }
}

// Where an iconset file can come from, best first: the slot's own element, then the older
// elements of the same size (a legacy RGB element with its mask, if any).
struct Source {
    ElementType type;
    std::optional<ElementType> mask;
};

std::vector<Source> sourcesOf(const IconSlot& slot)
{
    std::vector<Source> sources = {{slot.type, std::nullopt}};
    const auto legacy = [](const char* rgb, const char* mask) { return Source{elementType(rgb), elementType(mask)}; };
    if (slot.type == elementType("ic04"))
        sources.insert(sources.end(), {{elementType("icp4"), std::nullopt}, legacy("is32", "s8mk")});
    else if (slot.type == elementType("ic05"))
        sources.insert(sources.end(), {{elementType("icp5"), std::nullopt}, legacy("il32", "l8mk")});
    else if (slot.type == elementType("ic07"))
        sources.push_back(legacy("it32", "t8mk"));
    return sources;
}

// Decodes one element in full into the PNG file it stands for. PNG data is kept byte for byte;
// every other form is decoded and written as PNG.
std::vector<std::uint8_t> pngOf(const Element& element, const Source& source, const IconSlot& slot,
                                const std::vector<Element>& elements, const std::filesystem::path& file)
{
    if (source.mask) {
        std::optional<std::span<const std::uint8_t>> mask;
        if (const Element* m = find(elements, *source.mask))
            mask = m->payload;
        return image::encodePng(unpackLegacy(element.payload, mask, slot.pixels, file));
    }
    if (isPng(element.payload))
        return checkedPng(element, slot.pixels, file);
    if (isJpeg2000(element.payload))
        return decodedJpeg2000(element, slot.pixels, file);
    if (slot.argb && element.type == slot.type)
        return image::encodePng(unpackArgb(element.payload, slot.pixels, file));
    throw IcnsError(IcnsErrorCode::badElement, file, named(element) + "holds neither PNG nor JPEG 2000 data");
}

}  // namespace

std::vector<std::uint8_t> packIconset(const std::filesystem::path& folder)
{
    return packIconset(folder, std::min(glyphmill::threads::availableProcessors(), kMaxThreads));
}

std::vector<std::uint8_t> packIconset(const std::filesystem::path& folder, std::size_t threads)
{
    std::vector<std::uint8_t> container;
    packIconset(folder, threads, [&container](std::span<const std::span<const std::uint8_t>> pieces) {
        for (const std::span<const std::uint8_t> piece : pieces)
            container.insert(container.end(), piece.begin(), piece.end());
    });
    return container;
}

void packIconset(const std::filesystem::path& folder, const ContainerWriter& write, const PackingAids& aids)
{
    packIconset(folder, packingThreads(aids.proven != nullptr), write, aids);
}

void packIconset(const std::filesystem::path& folder, std::size_t threads, const ContainerWriter& write,
                 const PackingAids& aids)
{
    if (threads <= 1)
        packOneByOne(folder, write, aids);
    else
        packAtOnce(folder, threads, write, aids);
}

image::ScratchRooms makeProofRooms(bool largestProven)
{
    // The largest files below the largest size: RGBA rows of eight-bit samples, each behind its
    // filter byte. Larger ones, and the largest size's, get fresh room of their own.
    std::uint32_t largest = 0;
    for (const IconSlot& slot : kIconSlots)
        largest = std::max(largest, slot.pixels);
    std::uint32_t side = 0;
    for (const IconSlot& slot : kIconSlots)
        if (slot.pixels < largest)
            side = std::max(side, slot.pixels);
    const std::size_t threads = packingThreads(largestProven);
    const std::size_t provers = threads <= 1 ? 1 : std::max<std::size_t>(threads, 2) - 1;
    return image::ScratchRooms(provers, std::size_t{side} * (std::size_t{side} * 4 + 1));
}

namespace {

// Each slot decodes every element that can fill it, so an element repeated would be decoded once
// per copy: twenty copies of one heavy picture cost twenty decodes. No writer repeats a type,
// and which copy would count is anyone's guess, so a repeated type of a slot, or of a mask, is
// refused; each element is then decoded at most once per slot that can use it.
void refuseRepeatedSlotElements(const std::vector<Element>& elements, const std::filesystem::path& file)
{
    std::vector<ElementType> used;
    for (const IconSlot& slot : kIconSlots)
        for (const Source& source : sourcesOf(slot)) {
            used.push_back(source.type);
            if (source.mask)
                used.push_back(*source.mask);
        }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (std::find(used.begin(), used.end(), elements[i].type) == used.end())
            continue;
        for (std::size_t j = 0; j < i; ++j)
            if (elements[j].type == elements[i].type)
                throw IcnsError(IcnsErrorCode::damaged, file, named(elements[i]) + "appears more than once");
    }
}

}  // namespace

std::vector<IconFile> unpackIconset(std::span<const std::uint8_t> bytes, const std::filesystem::path& file)
{
    const std::vector<Element> elements = readContainer(bytes, file);
    refuseRepeatedSlotElements(elements, file);
    std::vector<IconFile> files;
    for (const IconSlot& slot : kIconSlots) {
        // Every element that can fill the slot is decoded, so a damaged one is never passed
        // over in silence, even where a better one wins.
        std::optional<std::vector<std::uint8_t>> best;
        for (const Source& source : sourcesOf(slot))
            for (const Element& element : elements)
                if (element.type == source.type) {
                    std::vector<std::uint8_t> png = pngOf(element, source, slot, elements, file);
                    if (!best)
                        best = std::move(png);
                }
        if (best)
            files.push_back({slot.filename, std::move(*best)});
    }
    if (files.empty())
        throw IcnsError(IcnsErrorCode::noIcons, file,
                        "holds no icon for any file of an iconset (icon_16x16.png ... icon_512x512@2x.png)");
    return files;
}

}  // namespace glyphmill::icns
