// The video code calls FFmpeg, the HEIF code libheif, and the metadata code Exiv2, through jump slots filled
// on the first call, so that a process that needs none of them never loads those libraries (FFmpeg's hundred
// shared objects, libheif's codecs, Exiv2's tag tables, with their relocations and static constructors): a
// JPEG run starts in a fraction of the time and memory. Each function the program calls is defined here as a
// jump through its slot (Exiv2's by their mangled names, as the linker sees them); a slot first leads to a
// stub that saves the argument registers, loads its group's libraries, fills the group's slots and goes on to
// the real function.

#if defined(__x86_64__) && defined(QM_LIBRARIES_ON_FIRST_USE)

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

// library, function
#define QM_ON_FIRST_USE_FUNCTIONS(X)                                                                         \
    X(avcodec, av_packet_alloc)                                                                              \
    X(avcodec, av_packet_free)                                                                               \
    X(avcodec, av_packet_move_ref)                                                                           \
    X(avcodec, av_packet_rescale_ts)                                                                         \
    X(avcodec, av_packet_unref)                                                                              \
    X(avcodec, avcodec_alloc_context3)                                                                       \
    X(avcodec, avcodec_find_decoder)                                                                         \
    X(avcodec, avcodec_find_encoder)                                                                         \
    X(avcodec, avcodec_find_encoder_by_name)                                                                 \
    X(avcodec, avcodec_free_context)                                                                         \
    X(avcodec, avcodec_get_name)                                                                             \
    X(avcodec, avcodec_open2)                                                                                \
    X(avcodec, avcodec_parameters_copy)                                                                      \
    X(avcodec, avcodec_parameters_from_context)                                                              \
    X(avcodec, avcodec_parameters_to_context)                                                                \
    X(avcodec, avcodec_receive_frame)                                                                        \
    X(avcodec, avcodec_receive_packet)                                                                       \
    X(avcodec, avcodec_send_frame)                                                                           \
    X(avcodec, avcodec_send_packet)                                                                          \
    X(avformat, av_find_best_stream)                                                                         \
    X(avformat, av_guess_frame_rate)                                                                         \
    X(avformat, av_guess_sample_aspect_ratio)                                                                \
    X(avformat, av_interleaved_write_frame)                                                                  \
    X(avformat, av_probe_input_buffer2)                                                                      \
    X(avformat, av_read_frame)                                                                               \
    X(avformat, av_stream_get_side_data)                                                                     \
    X(avformat, av_stream_new_side_data)                                                                     \
    X(avformat, av_write_trailer)                                                                            \
    X(avformat, avformat_alloc_output_context2)                                                              \
    X(avformat, avformat_close_input)                                                                        \
    X(avformat, avformat_find_stream_info)                                                                   \
    X(avformat, avformat_free_context)                                                                       \
    X(avformat, avformat_index_get_entries_count)                                                            \
    X(avformat, avformat_index_get_entry)                                                                    \
    X(avformat, avformat_new_stream)                                                                         \
    X(avformat, avformat_open_input)                                                                         \
    X(avformat, avformat_query_codec)                                                                        \
    X(avformat, avformat_write_header)                                                                       \
    X(avformat, avio_closep)                                                                                 \
    X(avformat, avio_open)                                                                                   \
    X(avformat, avio_open2)                                                                                  \
    X(avformat, avio_seek)                                                                                   \
    X(avformat, avio_size)                                                                                   \
    X(avutil, av_audio_fifo_alloc)                                                                           \
    X(avutil, av_audio_fifo_free)                                                                            \
    X(avutil, av_audio_fifo_read)                                                                            \
    X(avutil, av_audio_fifo_size)                                                                            \
    X(avutil, av_audio_fifo_write)                                                                           \
    X(avutil, av_channel_layout_compare)                                                                     \
    X(avutil, av_channel_layout_copy)                                                                        \
    X(avutil, av_channel_layout_default)                                                                     \
    X(avutil, av_channel_layout_uninit)                                                                      \
    X(avutil, av_csp_luma_coeffs_from_avcsp)                                                                 \
    X(avutil, av_dict_copy)                                                                                  \
    X(avutil, av_dict_free)                                                                                  \
    X(avutil, av_dict_get)                                                                                   \
    X(avutil, av_dict_set)                                                                                   \
    X(avutil, av_dict_set_int)                                                                               \
    X(avutil, av_frame_alloc)                                                                                \
    X(avutil, av_frame_copy_props)                                                                           \
    X(avutil, av_frame_free)                                                                                 \
    X(avutil, av_frame_get_side_data)                                                                        \
    X(avutil, av_frame_get_buffer)                                                                           \
    X(avutil, av_frame_make_writable)                                                                        \
    X(avutil, av_frame_unref)                                                                                \
    X(avutil, av_log_get_level)                                                                              \
    X(avutil, av_log_set_level)                                                                              \
    X(avutil, av_pix_fmt_desc_get)                                                                           \
    X(avutil, av_rescale)                                                                                    \
    X(avutil, av_rescale_q)                                                                                  \
    X(avutil, av_rescale_rnd)                                                                                \
    X(avutil, av_strerror)                                                                                   \
    X(swresample, swr_alloc_set_opts2)                                                                       \
    X(swresample, swr_convert)                                                                               \
    X(swresample, swr_free)                                                                                  \
    X(swresample, swr_get_delay)                                                                             \
    X(swresample, swr_init)                                                                                  \
    X(swscale, sws_freeContext)                                                                              \
    X(swscale, sws_getCachedContext)                                                                         \
    X(swscale, sws_getCoefficients)                                                                          \
    X(swscale, sws_getContext)                                                                               \
    X(swscale, sws_scale)                                                                                    \
    X(swscale, sws_setColorspaceDetails)                                                                     \
    X(heif, heif_check_filetype)                                                                             \
    X(heif, heif_context_add_XMP_metadata)                                                                   \
    X(heif, heif_context_add_exif_metadata)                                                                  \
    X(heif, heif_context_alloc)                                                                              \
    X(heif, heif_context_encode_image)                                                                       \
    X(heif, heif_context_encode_thumbnail)                                                                   \
    X(heif, heif_context_free)                                                                               \
    X(heif, heif_context_get_encoder_for_format)                                                             \
    X(heif, heif_context_get_primary_image_handle)                                                           \
    X(heif, heif_context_read_from_file)                                                                     \
    X(heif, heif_context_read_from_memory_without_copy)                                                      \
    X(heif, heif_context_set_maximum_image_size_limit)                                                       \
    X(heif, heif_context_write)                                                                              \
    X(heif, heif_context_write_to_file)                                                                      \
    X(heif, heif_decode_image)                                                                               \
    X(heif, heif_decoding_options_alloc)                                                                     \
    X(heif, heif_decoding_options_free)                                                                      \
    X(heif, heif_encoder_release)                                                                            \
    X(heif, heif_encoder_set_lossy_quality)                                                                  \
    X(heif, heif_encoder_set_parameter_integer)                                                              \
    X(heif, heif_encoder_set_parameter_string)                                                               \
    X(heif, heif_encoding_options_alloc)                                                                     \
    X(heif, heif_encoding_options_free)                                                                      \
    X(heif, heif_get_version_number_major)                                                                   \
    X(heif, heif_get_version_number_minor)                                                                   \
    X(heif, heif_has_compatible_brand)                                                                       \
    X(heif, heif_have_decoder_for_format)                                                                    \
    X(heif, heif_have_encoder_for_format)                                                                    \
    X(heif, heif_image_add_plane)                                                                            \
    X(heif, heif_image_create)                                                                               \
    X(heif, heif_image_get_bits_per_pixel_range)                                                             \
    X(heif, heif_image_get_height)                                                                           \
    X(heif, heif_image_get_plane)                                                                            \
    X(heif, heif_image_get_plane_readonly)                                                                   \
    X(heif, heif_image_get_width)                                                                            \
    X(heif, heif_image_handle_free_auxiliary_types)                                                          \
    X(heif, heif_image_handle_get_auxiliary_image_handle)                                                    \
    X(heif, heif_image_handle_get_auxiliary_type)                                                            \
    X(heif, heif_image_handle_get_height)                                                                    \
    X(heif, heif_image_handle_get_list_of_auxiliary_image_IDs)                                               \
    X(heif, heif_image_handle_get_list_of_metadata_block_IDs)                                                \
    X(heif, heif_image_handle_get_list_of_thumbnail_IDs)                                                     \
    X(heif, heif_image_handle_get_luma_bits_per_pixel)                                                       \
    X(heif, heif_image_handle_get_metadata)                                                                  \
    X(heif, heif_image_handle_get_metadata_content_type)                                                     \
    X(heif, heif_image_handle_get_metadata_size)                                                             \
    X(heif, heif_image_handle_get_nclx_color_profile)                                                        \
    X(heif, heif_image_handle_get_number_of_auxiliary_images)                                                \
    X(heif, heif_image_handle_get_number_of_depth_images)                                                    \
    X(heif, heif_image_handle_get_number_of_metadata_blocks)                                                 \
    X(heif, heif_image_handle_get_number_of_thumbnails)                                                      \
    X(heif, heif_image_handle_get_raw_color_profile)                                                         \
    X(heif, heif_image_handle_get_raw_color_profile_size)                                                    \
    X(heif, heif_image_handle_get_thumbnail)                                                                 \
    X(heif, heif_image_handle_get_width)                                                                     \
    X(heif, heif_image_handle_has_alpha_channel)                                                             \
    X(heif, heif_image_handle_release)                                                                       \
    X(heif, heif_image_release)                                                                              \
    X(heif, heif_image_set_nclx_color_profile)                                                               \
    X(heif, heif_image_set_raw_color_profile)                                                                \
    X(heif, heif_init)                                                                                       \
    X(heif, heif_nclx_color_profile_alloc)                                                                   \
    X(heif, heif_nclx_color_profile_free)                                                                    \
    X(heif, heif_nclx_color_profile_set_color_primaries)                                                     \
    X(heif, heif_nclx_color_profile_set_matrix_coefficients)                                                 \
    X(heif, heif_nclx_color_profile_set_transfer_characteristics)                                            \
    X(exiv2, _ZN5Exiv210ExifParser6decodeERNS_8ExifDataEPKhj)                                                \
    X(exiv2, _ZN5Exiv210ExifParser6encodeERSt6vectorIhSaIhEEPKhjNS_9ByteOrderERKNS_8ExifDataE)               \
    X(exiv2, _ZN5Exiv212ImageFactory4openERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEb)           \
    X(exiv2, _ZN5Exiv26LogMsg8setLevelENS0_5LevelE)                                                          \
    X(exiv2, _ZN5Exiv26XmpKeyC1ERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE)                      \
    X(exiv2, _ZN5Exiv26XmpKeyD1Ev)                                                                           \
    X(exiv2, _ZN5Exiv27DataBufD1Ev)                                                                          \
    X(exiv2, _ZN5Exiv27ExifKeyC1ERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE)                     \
    X(exiv2, _ZN5Exiv27ExifKeyD1Ev)                                                                          \
    X(exiv2, _ZN5Exiv28ExifData5eraseESt14_List_iteratorINS_9ExifdatumEE)                                    \
    X(exiv2, _ZN5Exiv28ExifData7findKeyERKNS_7ExifKeyE)                                                      \
    X(exiv2, _ZN5Exiv28ExifDataixERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE)                    \
    X(exiv2, _ZN5Exiv29ExifThumb16setJpegThumbnailEPKhl)                                                     \
    X(exiv2, _ZN5Exiv29ExifThumb5eraseEv)                                                                    \
    X(exiv2, _ZN5Exiv29ExifThumbC1ERNS_8ExifDataE)                                                           \
    X(exiv2, _ZN5Exiv29ExifdatumC1ERKS0_)                                                                    \
    X(exiv2, _ZN5Exiv29ExifdatumaSERKt)                                                                      \
    X(exiv2, _ZN5Exiv29XmpParser10initializeEPFvPvbES1_)                                                     \
    X(exiv2, _ZNK5Exiv210ExifThumbC4copyEv)                                                                  \
    X(exiv2, _ZNK5Exiv27XmpData3endEv)                                                                       \
    X(exiv2, _ZNK5Exiv27XmpData7findKeyERKNS_6XmpKeyE)                                                       \
    X(exiv2, _ZNK5Exiv28ExifData7findKeyERKNS_7ExifKeyE)

namespace {

// The enumerators index `sonames` and the `handles` array in `load`, and each
// QM_ON_FIRST_USE_FUNCTIONS entry names one of them as its library, which becomes the `library` of
// its Symbol row. Their order must match `sonames`. `libraryCount` stays last, since it sizes both
// arrays and bounds the loop that opens the libraries.
enum Library { avcodec, avformat, avutil, swresample, swscale, heif, exiv2, libraryCount };

// The QM_SONAME_* macros come from the build; each is the name handed to dlopen for the library of
// the same index. If this order and the enumeration's disagreed, a symbol would be looked up in
// another library's handle and the program would stop with a lacks-a-function message.
constexpr const char* sonames[libraryCount] = {QM_SONAME_avcodec,    QM_SONAME_avformat, QM_SONAME_avutil,
                                               QM_SONAME_swresample, QM_SONAME_swscale,  QM_SONAME_heif,
                                               QM_SONAME_exiv2};

// The libraries load in groups: a photo in HEIF loads libheif and its codecs, not FFmpeg; a JPEG whose
// metadata is only copied as it stands loads neither, nor Exiv2.
enum Group { ffmpegGroup, heifGroup, exiv2Group, groupCount };

// Every library not named in a case falls to the FFmpeg group, so the five FFmpeg libraries load
// and resolve together. A library added to the enumeration that is not part of FFmpeg needs its
// own case and group, or it is loaded along with FFmpeg.
constexpr Group groupOf(Library library) {
    switch (library) {
    case heif:
        return heifGroup;
    case exiv2:
        return exiv2Group;
    default:
        return ffmpegGroup;
    }
}

// Indexed by Group, so its order follows that enumeration; it is used only in the messages printed
// before the program stops.
constexpr const char* groupNames[groupCount] = {"FFmpeg", "libheif", "Exiv2"};

} // namespace

extern "C" {

// For each function, declares its hidden first-call stub and defines its slot, a pointer that
// starts out at that stub. The stub is defined by QM_JUMP's assembly and declared here only so its
// address can be taken. C linkage keeps both names unmangled, so the assembly can spell qm_slot_
// and qm_first_ followed by the function's name as they are. Hidden visibility keeps them from
// being exported from the program.
#define QM_SLOT(library, name)                                                                               \
    __attribute__((visibility("hidden"))) void qm_first_##name();                                            \
    __attribute__((visibility("hidden"))) void* qm_slot_##name = reinterpret_cast<void*>(&qm_first_##name);
// Expands once per listed function, in the same order as the Symbol rows below; an Exiv2 entry
// yields a slot and stub named after its mangled symbol.
QM_ON_FIRST_USE_FUNCTIONS(QM_SLOT)
#undef QM_SLOT

} // extern "C"

namespace {

// One row per jump slot, tying the slot to the library it must be filled from and to the name
// dlsym looks up. For Exiv2 that name is the mangled one, which is the form the shared object
// exports.
struct Symbol {
    // Selects both the handle dlsym searches and, through groupOf, the group whose load fills this
    // slot.
    Library library;
    const char* name;
    // Address of the slot variable itself: `qm_resolve_on_first_use` compares it with the address
    // the stub hands over, and `load` stores the found function through it.
    void** slot;
};

// Built from the same list as the slots and jumps, so every slot has exactly one row. Both `load`
// and `qm_resolve_on_first_use` walk it from start to end.
constexpr Symbol symbols[] = {
#define QM_SYMBOL(library, name) {library, #name, &qm_slot_##name},
    QM_ON_FIRST_USE_FUNCTIONS(QM_SYMBOL)
#undef QM_SYMBOL
};

// Loads the libraries of `group` and fills their slots. A program whose libraries cannot be loaded is broken
// as installed, and says so.
void load(Group group) {
    // Handles of libraries outside the group stay null and are never used, since the symbol loop
    // below skips rows of other groups. The handles are never closed, so the libraries and the
    // addresses taken from them stay for the life of the process.
    void* handles[libraryCount] = {};
    // All of the group's libraries are opened before any symbol is looked up. RTLD_NOW makes
    // dlopen bind every undefined symbol of a library at once, so a missing dependency fails here
    // with dlerror's message rather than at some later call. RTLD_LOCAL keeps their symbols out of
    // the global scope that later loads search.
    for (int library = 0; library < libraryCount; ++library)
        if (groupOf(Library(library)) == group &&
            !(handles[library] = dlopen(sonames[library], RTLD_NOW | RTLD_LOCAL))) {
            // The caller believed it was calling a library function and has no way to receive an
            // error from here, so the only outcomes are a message on stderr and abort.
            std::fprintf(stderr, "quillmark: cannot load %s: %s\n", groupNames[group], dlerror());
            std::abort();
        }
    // Fills every slot of the group, not only the one that was called. For example, a first call
    // to av_read_frame also fills av_packet_alloc, avcodec_open2, sws_scale and the other FFmpeg
    // rows. Later calls to any of them then jump straight into the library, and this code never
    // runs again for that group.
    for (const Symbol& symbol : symbols) {
        if (groupOf(symbol.library) != group)
            continue;
        // The name is looked up on its own library's handle. If the lookup failed and the slot
        // were left at its stub, every call would resolve to the stub again and loop without end,
        // so the program stops instead.
        void* address = dlsym(handles[symbol.library], symbol.name);
        if (!address) {
            std::fprintf(stderr, "quillmark: %s lacks %s\n", groupNames[group], symbol.name);
            std::abort();
        }
        // The release store pairs with the acquire load in `qm_resolve_on_first_use`. A thread
        // that reads the filled address there also sees everything done before the store,
        // including the library's loading and initialisation.
        __atomic_store_n(symbol.slot, address, __ATOMIC_RELEASE);
    }
}

} // namespace

// Loads the group of the function behind `slot` once; returns the function the slot now leads to.
extern "C" __attribute__((visibility("hidden"))) void* qm_resolve_on_first_use(void** slot) {
    // One flag per group, so a first FFmpeg call and a first libheif call on two threads load
    // their groups independently. Two first calls into the same group share one load: the second
    // thread waits in call_once until the first has filled all the slots.
    static std::once_flag once[groupCount];
    // Finds the row whose slot is the one the stub passed in. The linear search runs only on calls
    // that found their slot still pointing at its stub.
    for (const Symbol& symbol : symbols)
        if (symbol.slot == slot) {
            const Group group = groupOf(symbol.library);
            // A call that read its slot just before another thread filled it still arrives here.
            // It passes through call_once at once, since the flag is already set, and simply takes
            // the new address below.
            std::call_once(once[group], load, group);
            break;
        }
    // Read after call_once has returned, so the slot now holds the library's function. The stub
    // restores the caller's registers and jumps there; the original return address is still on top
    // of the stack, so the function returns straight to the original caller.
    return __atomic_load_n(slot, __ATOMIC_ACQUIRE);
}

#define QM_JUMP(library, name)                                                                               \
    asm(".text\n"                                                                                            \
        ".globl " #name "\n"                                                                                 \
        ".type " #name ", @function\n" #name ":\n"                                                           \
        "    jmp *qm_slot_" #name "(%rip)\n"                                                                 \
        ".size " #name ", . - " #name "\n"                                                                   \
        ".globl qm_first_" #name "\n"                                                                        \
        ".hidden qm_first_" #name "\n"                                                                       \
        "qm_first_" #name ":\n"                                                                              \
        "    leaq qm_slot_" #name "(%rip), %r11\n"                                                           \
        "    jmp qm_first_call\n");
// In qm_first_call below, the stack stays 16-byte aligned for movdqa and for the call. The return
// address leaves %rsp at 8 modulo 16; pushing %rbp brings it to 0, the seven saved registers (56
// bytes) to 8, and the 136 reserved bytes (128 for eight XMM registers plus 8 of padding) back to
// 0. %rax brings the resolved address out of the call, moves to %r11 and is then restored, so a
// variadic caller's vector count still reaches the real function.
QM_ON_FIRST_USE_FUNCTIONS(QM_JUMP)
#undef QM_JUMP

// Entered with the slot's address in %r11: keeps the argument registers (and %rax, the vector register count
// of a variadic call), resolves, restores them and jumps on.
asm(".text\n"
    "qm_first_call:\n"
    "    pushq %rbp\n"
    "    movq %rsp, %rbp\n"
    "    pushq %rdi\n"
    "    pushq %rsi\n"
    "    pushq %rdx\n"
    "    pushq %rcx\n"
    "    pushq %r8\n"
    "    pushq %r9\n"
    "    pushq %rax\n"
    "    subq $136, %rsp\n"
    "    movdqa %xmm0, 0(%rsp)\n"
    "    movdqa %xmm1, 16(%rsp)\n"
    "    movdqa %xmm2, 32(%rsp)\n"
    "    movdqa %xmm3, 48(%rsp)\n"
    "    movdqa %xmm4, 64(%rsp)\n"
    "    movdqa %xmm5, 80(%rsp)\n"
    "    movdqa %xmm6, 96(%rsp)\n"
    "    movdqa %xmm7, 112(%rsp)\n"
    "    movq %r11, %rdi\n"
    "    call qm_resolve_on_first_use\n"
    "    movq %rax, %r11\n"
    "    movdqa 0(%rsp), %xmm0\n"
    "    movdqa 16(%rsp), %xmm1\n"
    "    movdqa 32(%rsp), %xmm2\n"
    "    movdqa 48(%rsp), %xmm3\n"
    "    movdqa 64(%rsp), %xmm4\n"
    "    movdqa 80(%rsp), %xmm5\n"
    "    movdqa 96(%rsp), %xmm6\n"
    "    movdqa 112(%rsp), %xmm7\n"
    "    addq $136, %rsp\n"
    "    popq %rax\n"
    "    popq %r9\n"
    "    popq %r8\n"
    "    popq %rcx\n"
    "    popq %rdx\n"
    "    popq %rsi\n"
    "    popq %rdi\n"
    "    popq %rbp\n"
    "    jmp *%r11\n");

#endif
