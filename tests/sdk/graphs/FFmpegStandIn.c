/* A stand-in for the FFmpeg libraries that exports the recorder's functions by
   name and does nothing: the loading tests load it in place of each library.
   Built with QN_STANDIN_WITHOUT_SEND_FRAME, it lacks avcodec_send_frame. */
#define QN_STANDIN(name)                                    \
    __attribute__((visibility("default"))) void name(void); \
    void name(void) {}

QN_STANDIN(av_guess_format)
QN_STANDIN(avformat_alloc_context)
QN_STANDIN(avformat_free_context)
QN_STANDIN(avformat_new_stream)
QN_STANDIN(av_stream_new_side_data)
QN_STANDIN(av_dump_format)
QN_STANDIN(avio_alloc_context)
QN_STANDIN(avio_context_free)
QN_STANDIN(avio_flush)
QN_STANDIN(avformat_write_header)
QN_STANDIN(av_write_trailer)
QN_STANDIN(av_interleaved_write_frame)
QN_STANDIN(avcodec_find_encoder)
QN_STANDIN(avcodec_alloc_context3)
QN_STANDIN(avcodec_free_context)
QN_STANDIN(avcodec_open2)
QN_STANDIN(avcodec_parameters_from_context)
#ifndef QN_STANDIN_WITHOUT_SEND_FRAME
QN_STANDIN(avcodec_send_frame)
#endif
QN_STANDIN(avcodec_receive_packet)
QN_STANDIN(av_packet_alloc)
QN_STANDIN(av_packet_free)
QN_STANDIN(av_packet_unref)
QN_STANDIN(av_frame_alloc)
QN_STANDIN(av_frame_free)
QN_STANDIN(av_image_get_buffer_size)
QN_STANDIN(av_image_fill_arrays)
QN_STANDIN(av_channel_layout_default)
QN_STANDIN(av_opt_set_int)
QN_STANDIN(av_dict_set)
QN_STANDIN(av_dict_set_int)
QN_STANDIN(av_dict_free)
QN_STANDIN(av_malloc)
QN_STANDIN(av_free)
QN_STANDIN(av_freep)
QN_STANDIN(av_strdup)
QN_STANDIN(av_rescale_q)
QN_STANDIN(av_d2q)
