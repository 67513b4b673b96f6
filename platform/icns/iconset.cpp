#include "iconset.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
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
#include "platform/threads/side_task.hpp"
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
void proveSlot(const IconSlot& slot, const Element& element, const std::filesystem::path& folder)
{
    if (!slot.argb)
        image::checkPngDecodes(element.payload, folder / slot.filename);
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
void packOneByOne(const std::filesystem::path& folder, const ContainerWriter& write)
{
    checkFolder(folder);
    std::vector<Element> elements;
    for (const IconSlot& slot : kIconSlots)
        if (std::optional<Element> element = readSlotOf(folder, slot)) {
            proveSlot(slot, *element, folder);
            elements.push_back(std::move(*element));
        }
    if (elements.empty())
        throw noIconFiles(folder);
    write(containerPieces(elements).pieces);
}

// The largest picture takes about as long to prove as all the others together, so a second
// thread brings the whole down to its time. A third was measured to cost more than it gave: each
// proof maps and unmaps its own room, and every unmapping interrupts the other threads.
constexpr std::size_t kMaxThreads = 2;

constexpr std::size_t kSlots = kIconSlots.size();

// The largest file is read first and proven at once on the calling thread. Beside it, a thread
// of its own reads the other files in table order and then writes the container, and the rest
// of the `threads`, started meanwhile, prove the others, largest first, as soon as they are
// read. The fault reported is the one the one-by-one order meets first: files are read and
// proven in another order, but each fault is kept by its slot and the earliest wins.
void packAtOnce(const std::filesystem::path& folder, std::size_t threads, const ContainerWriter& write)
{
    checkFolder(folder);
    std::array<std::exception_ptr, kSlots> failures;
    // Read in place and never moved, as they are proven and written from where they lie.
    std::array<std::optional<Element>, kSlots> bySlot;
    // Files after a fault in table order cannot change the outcome, so they are not started.
    std::atomic<std::size_t> earliestFault{kSlots};
    const auto fail = [&](std::size_t slot) {
        failures[slot] = std::current_exception();
        for (std::size_t seen = earliestFault.load();
             slot < seen && !earliestFault.compare_exchange_weak(seen, slot);) {}
    };
    const auto read = [&](std::size_t slot) {
        try {
            bySlot[slot] = readSlotOf(folder, kIconSlots[slot]);
            return true;
        } catch (...) {
            fail(slot);
            return false;
        }
    };
    const auto prove = [&](std::size_t slot) {
        if (slot > earliestFault.load() || !bySlot[slot])
            return;
        try {
            proveSlot(kIconSlots[slot], *bySlot[slot], folder);
        } catch (...) {
            fail(slot);
        }
    };

    std::size_t largest = 0;
    for (std::size_t slot = 1; slot < kSlots; ++slot)
        if (kIconSlots[slot].pixels > kIconSlots[largest].pixels)
            largest = slot;
    // The largest file is read on the calling thread while the reader below starts on the
    // others, so the container, which needs them all, is written and its flush begun as early
    // as they are in. Whichever thread comes to it first reads it; the other waits for that.
    std::once_flag largestReading;
    bool largestRead = false;
    const auto readLargest = [&] {
        std::call_once(largestReading, [&] { largestRead = read(largest); });
        return largestRead;
    };

    // The others that were read, largest first; complete once `othersRead` is set.
    std::vector<std::size_t> order;
    std::mutex mutex;
    std::condition_variable readingEnded;
    bool othersRead = false;
    bool noFiles = false;
    const auto endReading = [&] {
        {
            const std::lock_guard lock(mutex);
            othersRead = true;
        }
        readingEnded.notify_all();
    };
    glyphmill::threads::SideTask reader([&] {
        // However the reading ends, the provers waiting for it go on.
        struct Ending {
            const decltype(endReading)& end;
            ~Ending() { end(); }
        } ending{endReading};
        // A file that cannot be read ends the reading: files after it cannot change the outcome.
        std::size_t readFault = kSlots;
        for (std::size_t slot = 0; slot < kSlots && slot < readFault; ++slot) {
            if (slot == largest || (slot > largest && !readLargest()))
                continue;
            if (!read(slot))
                readFault = slot;
        }
        if (!readLargest())
            readFault = std::min(readFault, largest);
        std::vector<std::size_t> taken;
        for (std::size_t slot = 0; slot < readFault; ++slot)
            if (slot != largest && bySlot[slot])
                taken.push_back(slot);
        std::stable_sort(taken.begin(), taken.end(),
                         [](std::size_t a, std::size_t b) { return kIconSlots[a].pixels > kIconSlots[b].pixels; });
        std::vector<ElementBytes> elements;
        for (const std::optional<Element>& element : bySlot)
            if (element)
                elements.push_back({element->type, element->payload});
        {
            const std::lock_guard lock(mutex);
            order = std::move(taken);
            noFiles = readFault == kSlots && elements.empty();
        }
        endReading();
        // A container with a file that cannot be read is never written.
        if (readFault == kSlots && !elements.empty())
            write(containerPieces(elements).pieces);
    });
    readLargest();
    // Index 0 is the largest file; index i the (i - 1)th of the others, once they are read.
    glyphmill::threads::forEachIndex(kSlots, threads, [&](std::size_t index) {
        if (index == 0) {
            if (readLargest())
                prove(largest);
            return;
        }
        std::unique_lock lock(mutex);
        readingEnded.wait(lock, [&] { return othersRead; });
        if (index - 1 >= order.size())
            return;
        const std::size_t slot = order[index - 1];
        lock.unlock();
        prove(slot);
    });

    std::exception_ptr writeFailure;
    try {
        reader.wait();
    } catch (...) {
        writeFailure = std::current_exception();
    }
    for (std::size_t slot = 0; slot < kSlots; ++slot)
        if (failures[slot])
            std::rethrow_exception(failures[slot]);
    if (noFiles)
        throw noIconFiles(folder);
    if (writeFailure)
        std::rethrow_exception(writeFailure);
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

void packIconset(const std::filesystem::path& folder, const ContainerWriter& write)
{
    packIconset(folder, std::min(glyphmill::threads::availableProcessors(), kMaxThreads), write);
}

void packIconset(const std::filesystem::path& folder, std::size_t threads, const ContainerWriter& write)
{
    if (threads <= 1)
        packOneByOne(folder, write);
    else
        packAtOnce(folder, threads, write);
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
