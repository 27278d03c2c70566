// Catalogue of the identities the kit uses: classes, interfaces, media major
// types, subtypes, format types, time formats and categories.
//
// Every entry is one X(name, value, note) line of a list macro, so that the
// constants and the table `kCatalogue` (which tests walk) come from one source.
// Subtypes of four-character codes and wave-format tags follow FourccGuid.
#pragma once

#include "platform/com/Guid.h"

// clang-format off
// Classes of the runtime and of the media-graph layer.
#define QN_COM_SYSTEM_CLASSES(X) \
    X(CLSID_FilterGraph, Guid("{6968E96F-27AB-4AA0-B13B-99A07F479770}"), "graph manager") \
    X(CLSID_CaptureGraphBuilder2, Guid("{9FFD22E9-C10F-4BDC-BF4F-D2C00FDB2F8F}"), "capture graph builder") \
    X(CLSID_SystemDeviceEnum, Guid("{1AAB9984-28EC-4FE0-AC08-8D11FF447529}"), "device enumerator") \
    X(CLSID_SystemClock, Guid("{4D76D35A-3C2E-49FF-A23F-C6FF91115A4E}"), "reference clock on the monotonic clock") \
    X(CLSID_DMOWrapperFilter, Guid("{EEFF3108-31A4-4BB6-B8E8-FFEBE1166E8D}"), "filter that hosts a media object by class id") \
    X(CLSID_AsyncReader, Guid("{E436EBB5-524F-11CE-9F53-0020AF0BA770}"), "\"AsyncReader\": file source") \
    X(CLSID_AviSplitter, Guid("{1B544C20-FD0B-11CE-8C63-00AA0044B51E}"), "\"Avi Spliter\"") \
    X(CLSID_DvVideoDecoder, Guid("{B1B77C00-C3E4-11CF-AF79-00AA00B67A42}"), "\"DV Video Decoder\"") \
    X(CLSID_AviDecompressor, Guid("{CF49D4E0-1115-11CE-B03A-0020AF0BA770}"), "\"Avi Decompressor\"") \
    X(CLSID_AsfReader, Guid("{187463A0-5BB7-11D3-ACBE-0080C75E246E}"), "\"ASF Reader\"") \
    X(CLSID_Mpeg1StreamSplitter, Guid("{336475D0-942A-11CE-A870-00AA002FEAB5}"), "\"MPEG-1 Stream Splitter\"") \
    X(CLSID_WaveParser, Guid("{D51BD5A1-7548-11CF-A520-0080C77EF58A}"), "\"Wave Parser\"") \
    X(CLSID_AudioRenderer, Guid("{E30629D1-27E5-11CE-875D-00608CB78066}"), "\"Audio Renderer\"") \
    X(CLSID_AviMux, Guid("{E2510970-F137-11CE-8B67-00AA00A3F1A6}"), "\"AVI Mux\"") \
    X(CLSID_FileWriter, Guid("{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}"), "\"FileWriter\"") \
    X(CLSID_AsfWriter, Guid("{7C23220E-55BB-11D3-8B16-00C04FB6BD3D}"), "\"WM Asf Writer\"")

// The kit's own filters (the three plug-ins).
#define QN_COM_KIT_CLASSES(X) \
    X(CLSID_QuarnelVideoRenderer, Guid("{6BF324CC-738F-4805-879C-ABB95CDE472A}"), "\"QNVQ8K VideoRenderer\"") \
    X(CLSID_QuarnelAudioRenderer, Guid("{11C014E8-14A8-4AD7-862F-99D2633F545E}"), "\"QNVQ8K AudioRenderer\"") \
    X(CLSID_QuarnelVideoPushSource, Guid("{688875AA-08C0-446C-BC55-05CC19EF657B}"), "\"QNVQ8K VideoPushSource Filter\"") \
    X(CLSID_QuarnelAudioPushSource, Guid("{2C0C6D68-42DC-4455-9B52-2C021849F007}"), "\"QNVQ8K AudioPushSource Filter\"")

// Outside filters the graph builders create by class id.
#define QN_COM_OUTSIDE_CLASSES(X) \
    X(CLSID_QuarnelMpegVideoDecoder, Guid("{25D1B2EB-508C-4B2A-8775-B110637A927B}"), "\"Quarnel MPEG Video Decoder\"") \
    X(CLSID_QuarnelMpegVideoDecoder422, Guid("{04FE9017-F873-410E-871E-AB91661A4EF7}"), "its 4:2:2 form") \
    X(CLSID_QuarnelMpegDemultiplexer, Guid("{B4951392-7D41-4E7A-AA60-CEAD5615E672}"), "\"Quarnel MPEG Demultiplexer\"") \
    X(CLSID_QuarnelVobDemux, Guid("{C0F8205E-F70E-4760-B2DC-9BF5BEBC2654}"), "\"Quarnel Vob Demux\"") \
    X(CLSID_ElecardMpegDemultiplexer, Guid("{136DCBF5-3874-4B70-AE3E-15997D6334F7}"), "\"Elecard MPEG Demultiplexer\"") \
    X(CLSID_MpegSplitter, Guid("{3AE86B20-7BE8-11D1-ABE6-00A0C905F375}"), "\"MPEG-Splitter\"") \
    X(CLSID_RealMediaSource, Guid("{765035B3-5944-4A94-806B-20EE3415F26F}"), "\"RealMedia Source\"") \
    X(CLSID_RealMediaSplitter, Guid("{E21BE468-5C18-43EB-B0CC-DB93A847D769}"), "\"RealMedia Splitter\"") \
    X(CLSID_ContainerSource, Guid("{55DA30FC-F16B-49FC-BAA5-AE59FC65F82D}"), "MP4, Matroska and transport-stream source") \
    X(CLSID_MxfDemuxer, Guid("{5E20C1E1-950D-4FE0-8AA9-E2251FB813A7}"), "\"MXF Demuxer\"") \
    X(CLSID_FlvSplitter, Guid("{171252A0-8820-4AFE-9DF8-5C92B2D66B04}"), "\"FLV Splitter\"") \
    X(CLSID_H264Decoder, Guid("{6F513D27-97C3-453C-87FE-B24AE50B1601}"), "\"H264 Decoder\"") \
    X(CLSID_CanopusDvDecoder, Guid("{194BF9E2-3566-43C0-AA21-EEC7278EA7D8}"), "\"CanopusDv Video Decoder\"") \
    X(CLSID_RealVideoDecoder, Guid("{238D0F23-5DC9-45A6-9BE2-666160C324DD}"), "\"RealVideo Decoder\"") \
    X(CLSID_YuvTransform, Guid("{B179A682-641B-11D2-A4D9-0060080BA634}"), "\"YUV Transform\"") \
    X(CLSID_Ac3Filter, Guid("{A753A1EC-973E-4718-AF8E-A3F554D45C44}"), "\"AC3 Filter\"") \
    X(CLSID_ElecardAudioDecoder, Guid("{F6C4C97D-FBFF-433F-B099-B96A12D32391}"), "\"Elecard Audio Decoder\"") \
    X(CLSID_CoreAacAudioDecoder, Guid("{6AC7C19E-8CA0-4E3D-9A9F-2881DE29E0AC}"), "\"CoreAACAudio Decoder\"") \
    X(CLSID_RealAudioDecoder, Guid("{941A4793-A705-4312-8DFC-C11CA05F397E}"), "\"RMAudio Decoder\"") \
    X(CLSID_FfdsAudioDecoder, Guid("{0F40E1E5-4F79-4988-B1A9-CC98794E6B55}"), "\"FFDSAudio Decoder\"") \
    X(CLSID_MainConceptStreamParser, Guid("{DEE56715-7081-4D57-91A7-984AE2712268}"), "\"MainConcept Stream Parser\"") \
    X(CLSID_MainConceptMpegEncoder, Guid("{2BE4D150-6F2E-4B3A-B0BD-E880917238DC}"), "\"MainConcept Mpeg Encoder\"") \
    X(CLSID_HonestTechMpegEncoder, Guid("{5083B9E8-713F-40AA-B5F3-2AD35D3D7498}"), "\"HonestTech Mpeg Encoder\"") \
    X(CLSID_TsSource, Guid("{681D57EB-A815-40B4-8183-850B06DEC9CB}"), "\"TS Source\"") \
    X(CLSID_TsDemultiplexer, Guid("{668EE184-FD2D-4C72-8E79-439A35B438DE}"), "\"Demux\"") \
    X(CLSID_TsVideoRenderer, Guid("{175BADD4-7C86-43C7-98B1-6F1EA03BCD14}"), "\"Video Render\"")

// Media objects hosted by the wrapper filter, and their categories.
#define QN_COM_MEDIA_OBJECTS(X) \
    X(CLSID_Mp4sDecoderDmo, Guid("{2A11BAE2-FE6E-4249-864B-9E9ED6E8DBC2}"), "\"MP4s DMO\"") \
    X(CLSID_Mp43DecoderDmo, Guid("{CBA9E78B-49A3-49EA-93D4-6BCBA8C4DE07}"), "\"MP43 DMO\"") \
    X(CLSID_Mp4DecoderDmo, Guid("{F371728A-6052-4D47-827C-D039335DFE0A}"), "\"MP4 DMO\"") \
    X(CLSID_AsfVideoDecoderDmo, Guid("{82D353DF-90BD-4382-8BC2-3F6192B76E34}"), "\"ASF Video DMO\"") \
    X(CLSID_AsfAudioDecoderDmo, Guid("{2EEB4ADF-4578-4D10-BCA7-BB955F56320A}"), "\"ASF Audio DMO\"") \
    X(DMOCATEGORY_VIDEO_DECODER, Guid("{4A69B442-28BE-4991-969C-B500ADF5D8A8}"), "") \
    X(DMOCATEGORY_AUDIO_DECODER, Guid("{57F2DB8B-E6BB-4513-9D43-DCD2A6593125}"), "")

// Categories of registered filters, devices and pins.
#define QN_COM_CATEGORIES(X) \
    X(CLSID_FilterCategory, Guid("{2ED7B23B-FA85-46C3-9614-D10DCA32F049}"), "records of registered filters (merit, pins)") \
    X(CLSID_VideoInputDeviceCategory, Guid("{72586FE2-F47B-4D2C-87E7-2CD4BB0D7E14}"), "video capture devices") \
    X(PIN_CATEGORY_CAPTURE, Guid("{FB6C4281-0353-11D1-905F-0000C0CC16BA}"), "") \
    X(PIN_CATEGORY_PREVIEW, Guid("{B177E216-D2B4-46D9-A52B-6B538EB85BFC}"), "") \
    X(PIN_CATEGORY_STILL, Guid("{345EDBBD-2FB5-449F-BC35-69F9B0693661}"), "") \
    X(CLSID_WMMUTEX_Bitrate, Guid("{6A9B6823-07D1-485D-A6BF-5542F1EA5CA7}"), "mutual-exclusion type of a recording profile")

// Interfaces of the runtime, the graphs, capture and recording.
#define QN_COM_INTERFACES(X) \
    X(IID_IUnknown, Guid("{CB4E0C59-048D-4A61-B0A2-F10EAEBC75DE}"), "") \
    X(IID_IClassFactory, Guid("{66FE6D02-26E2-406C-8B06-C55CBC1BF9E0}"), "") \
    X(IID_IMoniker, Guid("{B4126063-B7C1-41B7-84CD-07DA60041984}"), "") \
    X(IID_IEnumMoniker, Guid("{E3F5956A-1368-45FC-ADE4-F2132F022266}"), "") \
    X(IID_IRunningObjectTable, Guid("{6EACF8DC-17EE-4F01-BA36-D311BABB35BA}"), "") \
    X(IID_IPropertyBag, Guid("{51FA45A7-9C03-40E2-BA10-A9969E75C8CA}"), "") \
    X(IID_IMediaFilter, Guid("{E8A90087-BA5A-4797-B5D7-D0AF09493332}"), "") \
    X(IID_IBaseFilter, Guid("{81F2E287-E3B0-431A-B699-F6EA5B1AE835}"), "") \
    X(IID_IPin, Guid("{8C4B64F0-F7BC-486B-B8BC-92558C1A29D8}"), "") \
    X(IID_IEnumPins, Guid("{C903AA43-67C5-43C8-904D-7D3AEF883675}"), "") \
    X(IID_IEnumMediaTypes, Guid("{291BF2FF-A779-45A1-9F10-4818B410E371}"), "") \
    X(IID_IEnumFilters, Guid("{C53BD6E7-9263-4ECD-959F-4C048B750418}"), "") \
    X(IID_IMemInputPin, Guid("{CCD746DB-9A2C-464A-A93C-CEC1E18D4F85}"), "") \
    X(IID_IMemAllocator, Guid("{9CBEE93D-5EB9-4418-8BAC-A3748B597994}"), "") \
    X(IID_IMediaSample, Guid("{8BADFE6B-DE00-42A7-95C2-2D310F515289}"), "") \
    X(IID_IReferenceClock, Guid("{27CCDF42-2E17-4A94-9279-5C0364C4CEAA}"), "") \
    X(IID_IPauseForChange, Guid("{885396DA-86F7-4CB3-A77D-D33F86CB6849}"), "") \
    X(IID_IQualityControl, Guid("{37E74A16-E27A-4B1E-A801-2408CAC9784D}"), "") \
    X(IID_IFilterGraph, Guid("{98ECCC9F-1740-4235-8359-0E81351C4AC0}"), "") \
    X(IID_IGraphBuilder, Guid("{F5443973-F4BB-41DC-BFA4-677B53367ADD}"), "") \
    X(IID_IMediaControl, Guid("{32165933-BB4D-4D4A-B8C4-7869A033BA26}"), "") \
    X(IID_IMediaEvent, Guid("{17BDC524-BF08-47ED-9F9B-4015DCBFB506}"), "") \
    X(IID_IMediaEventEx, Guid("{651CE7E4-5D8F-4CAC-BBBE-F1EFB01E7564}"), "") \
    X(IID_IMediaEventSink, Guid("{E677E45F-59D9-44D9-B669-189C6C8E5E24}"), "") \
    X(IID_IMediaSeeking, Guid("{36B73880-C2C8-11CF-8B46-00805F6CEF60}"), "") \
    X(IID_IBasicVideo, Guid("{7CAE87A0-BBDF-4EC3-A06E-429B6AC60FB1}"), "") \
    X(IID_IBasicAudio, Guid("{14AFFDFF-887D-4B37-9C58-954359645A0D}"), "") \
    X(IID_IVideoWindow, Guid("{20EA9621-30FF-48A8-8D72-A2CD70CB7158}"), "") \
    X(IID_IFileSourceFilter, Guid("{56A868A6-0AD4-11CE-B03A-0020AF0BA770}"), "") \
    X(IID_IFileSinkFilter, Guid("{2334230B-BE20-4C17-BDC6-76353AA6C99C}"), "") \
    X(IID_ISpecifyPropertyPages, Guid("{D8320561-F494-4DF9-901C-09BDD17976D0}"), "") \
    X(IID_ICaptureGraphBuilder2, Guid("{5FE21B26-9C9B-407A-A8FF-719C5E0BE89B}"), "") \
    X(IID_ICreateDevEnum, Guid("{289A9C5B-E6D3-4291-BE8C-D09891A7782E}"), "") \
    X(IID_IAMStreamConfig, Guid("{C6E13340-30AC-11D0-A18C-00A0C9118956}"), "") \
    X(IID_IAMCrossbar, Guid("{C6E13380-30AC-11D0-A18C-00A0C9118956}"), "") \
    X(IID_IDMOWrapperFilter, Guid("{7BB62C08-5082-475E-B0C2-401140FB7326}"), "") \
    X(IID_IConfigAviMux, Guid("{F2DD38C2-3645-45B6-B6A0-79C5ACD5DEE6}"), "") \
    X(IID_IConfigAsfWriter, Guid("{C34745B0-0C8B-46DE-9A36-C3F27B2C87E1}"), "") \
    X(IID_IWMProfileManager, Guid("{176CC653-B26B-4191-9576-85B3595449CA}"), "") \
    X(IID_IWMProfileManager2, Guid("{92D2BC3E-8769-4689-9EE7-70E297DF4198}"), "") \
    X(IID_IWMProfile, Guid("{57A45844-0052-4193-BD74-A808A8DC3EF5}"), "") \
    X(IID_IWMProfile3, Guid("{642495FF-5F8D-4BEA-9FA1-099BDB0216D7}"), "") \
    X(IID_IWMStreamConfig, Guid("{D89E5A66-801B-42A2-914D-DF7C86738093}"), "") \
    X(IID_IWMMediaProps, Guid("{E67B2199-AF71-452D-B1C1-B7D8562A40C3}"), "") \
    X(IID_IWMVideoMediaProps, Guid("{171E4FCB-5BBE-4D36-BA41-17AB319BD860}"), "") \
    X(IID_IWMMutualExclusion, Guid("{9B9BEA45-2C7D-44A0-AB40-AB841D571713}"), "")

// Private interfaces of the kit's filters and of outside filters.
#define QN_COM_KIT_INTERFACES(X) \
    X(IID_IQuarnelVideoRenderer, Guid("{9176BEDC-1BEE-4423-B9DE-ACF742719371}"), "") \
    X(IID_IQuarnelAudioRenderer, Guid("{12E8C0C3-1623-4BE9-B806-70309477FD12}"), "") \
    X(IID_IQuarnelVideoPushSource, Guid("{37AA472E-98D3-494A-AFEC-E7E8B8712485}"), "") \
    X(IID_IQuarnelAudioPushSource, Guid("{2E1995EB-89FD-4BBB-8AD3-76548B368919}"), "") \
    X(IID_IQuarnelVideoDecoder, Guid("{0ABEAA65-0317-47B9-AE1D-D9EA905AFD25}"), "") \
    X(IID_ITsSourceControl, Guid("{F6F26F72-7143-4206-8D89-D0C8804CD44B}"), "control interface of \"TS Source\"")

// Major media types.
#define QN_COM_MAJOR_TYPES(X) \
    X(MEDIATYPE_Video, Guid("{DC080ED2-354C-484D-AEE4-BAAED670FFAF}"), "") \
    X(MEDIATYPE_Audio, Guid("{A73C1016-8291-4F8D-8CC4-E7A40917E099}"), "") \
    X(MEDIATYPE_Stream, Guid("{7B3A1A8C-E771-460C-AA99-0FD91B0BCAFC}"), "")

// Media subtypes (four-character codes and wave-format tags by FourccGuid).
#define QN_COM_SUBTYPES(X) \
    X(MEDIASUBTYPE_MPEG1VideoCD, Guid("{E436EB85-524F-11CE-9F53-0020AF0BA770}"), "") \
    X(MEDIASUBTYPE_MPEG1System, Guid("{E436EB84-524F-11CE-9F53-0020AF0BA770}"), "") \
    X(MEDIASUBTYPE_MPEG1Video, Guid("{E436EB86-524F-11CE-9F53-0020AF0BA770}"), "") \
    X(MEDIASUBTYPE_MPEG1Audio, Guid("{E436EB87-524F-11CE-9F53-0020AF0BA770}"), "") \
    X(MEDIASUBTYPE_WAVE, Guid("{E436EB8B-524F-11CE-9F53-0020AF0BA770}"), "RIFF WAVE byte stream") \
    X(MEDIASUBTYPE_MPEG2_PROGRAM, Guid("{E06D8022-DB46-11CF-B4D1-00805F6CBBEA}"), "") \
    X(MEDIASUBTYPE_MPEG2_VIDEO, Guid("{E06D8026-DB46-11CF-B4D1-00805F6CBBEA}"), "") \
    X(MEDIASUBTYPE_MPEG2_AUDIO, Guid("{E06D802B-DB46-11CF-B4D1-00805F6CBBEA}"), "") \
    X(MEDIASUBTYPE_DOLBY_AC3, Guid("{E06D802C-DB46-11CF-B4D1-00805F6CBBEA}"), "") \
    X(MEDIASUBTYPE_DVD_LPCM_AUDIO, Guid("{E06D8032-DB46-11CF-B4D1-00805F6CBBEA}"), "") \
    X(MEDIASUBTYPE_AC3_ALTERNATE_1, Guid("{8A0566AC-42B3-4AD9-ACA3-93B906DDF98A}"), "further AC-3 subtypes") \
    X(MEDIASUBTYPE_AC3_ALTERNATE_2, Guid("{8D2FD10B-5841-4A6B-8905-588FEC1ADED9}"), "") \
    X(MEDIASUBTYPE_MP4, Guid("{08E22ADA-B715-45ED-9D20-7B87750301D4}"), "MP4 file as a byte stream") \
    X(MEDIASUBTYPE_RealVideo, Guid("{57428EC6-C2B2-44A2-AA9C-28F0B6A5C48E}"), "") \
    X(MEDIASUBTYPE_PCM, Guid("{00000001-0000-0010-8000-00AA00389B71}"), "") \
    X(MEDIASUBTYPE_MPEG1AudioPayload, Guid("{00000050-0000-0010-8000-00AA00389B71}"), "") \
    X(MEDIASUBTYPE_MP3, Guid("{00000055-0000-0010-8000-00AA00389B71}"), "") \
    X(MEDIASUBTYPE_AAC, Guid("{000000FF-0000-0010-8000-00AA00389B71}"), "") \
    X(MEDIASUBTYPE_IEEE_FLOAT, FourccGuid(0x3), "") \
    X(MEDIASUBTYPE_DRM_Audio, FourccGuid(0x9), "") \
    X(MEDIASUBTYPE_DOLBY_AC3_SPDIF, FourccGuid(0x92), "") \
    X(MEDIASUBTYPE_RAW_SPORT, FourccGuid(0x240), "") \
    X(MEDIASUBTYPE_SPDIF_TAG_241h, FourccGuid(0x241), "") \
    X(MEDIASUBTYPE_MPEG2_TRANSPORT, Guid("{78DE856D-ED68-4ADD-80E7-B8CF02B76248}"), "") \
    X(MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE, Guid("{E3C18128-9389-46F9-8D6B-5CB8433E2509}"), "") \
    X(MEDIASUBTYPE_MPEG1Packet, Guid("{4B6DDE66-B945-4CB7-B878-77C4180E3F23}"), "") \
    X(MEDIASUBTYPE_MPEG1Payload, Guid("{88039E37-0390-4836-8AEC-F67219C50A9F}"), "") \
    X(MEDIASUBTYPE_MPEG1SystemStream, Guid("{80DC8335-FCB3-4A39-B2CE-B138A8712017}"), "") \
    X(MEDIASUBTYPE_Avi, Guid("{5F8D044A-2D70-4D19-9F50-4F2006EA929F}"), "RIFF AVI byte stream") \
    X(MEDIASUBTYPE_DVD_SUBPICTURE, Guid("{2B41A148-BBF0-4CB7-AB1B-6965D4EEC941}"), "") \
    X(MEDIASUBTYPE_RGB1, Guid("{E5F9F1EA-4306-49A1-99C2-2A9F9A906878}"), "") \
    X(MEDIASUBTYPE_RGB4, Guid("{D3E315F7-EEEB-430B-AF76-D0F66D0725CA}"), "") \
    X(MEDIASUBTYPE_RGB8, Guid("{1F2F4A0C-8285-4743-9179-75810AE041CA}"), "") \
    X(MEDIASUBTYPE_RGB565, Guid("{55F0E3D1-0BF8-485C-BB2C-D2E175F6FB39}"), "") \
    X(MEDIASUBTYPE_RGB555, Guid("{D2E7190C-0DCA-420D-B761-F915FFA78889}"), "") \
    X(MEDIASUBTYPE_RGB24, Guid("{ACBFBD86-978C-40DF-98B2-262A1545F26B}"), "") \
    X(MEDIASUBTYPE_RGB32, Guid("{AB780BFA-2412-4088-873A-865B54A960EC}"), "") \
    X(MEDIASUBTYPE_ARGB32, Guid("{A28DAF0C-0E58-47FC-876C-F4689C1586F6}"), "") \
    X(MEDIASUBTYPE_AYUV, FourccGuid("AYUV"), "") \
    X(MEDIASUBTYPE_UYVY, FourccGuid("UYVY"), "") \
    X(MEDIASUBTYPE_Y411, FourccGuid("Y411"), "") \
    X(MEDIASUBTYPE_Y41P, FourccGuid("Y41P"), "") \
    X(MEDIASUBTYPE_Y211, FourccGuid("Y211"), "") \
    X(MEDIASUBTYPE_YUY2, FourccGuid("YUY2"), "") \
    X(MEDIASUBTYPE_YVYU, FourccGuid("YVYU"), "") \
    X(MEDIASUBTYPE_YUYV, FourccGuid("YUYV"), "") \
    X(MEDIASUBTYPE_ADTS, FourccGuid("ADTS"), "") \
    X(MEDIASUBTYPE_14_4, FourccGuid("14_4"), "") \
    X(MEDIASUBTYPE_28_8, FourccGuid("28_8"), "") \
    X(MEDIASUBTYPE_ATRC, FourccGuid("ATRC"), "") \
    X(MEDIASUBTYPE_COOK, FourccGuid("COOK"), "") \
    X(MEDIASUBTYPE_DNET, FourccGuid("DNET"), "") \
    X(MEDIASUBTYPE_SIPR, FourccGuid("SIPR"), "") \
    X(MEDIASUBTYPE_RAAC, FourccGuid("RAAC"), "") \
    X(MEDIASUBTYPE_RACP, FourccGuid("RACP"), "") \
    X(MEDIASUBTYPE_RV20, FourccGuid("RV20"), "") \
    X(MEDIASUBTYPE_RV30, FourccGuid("RV30"), "") \
    X(MEDIASUBTYPE_RV40, FourccGuid("RV40"), "") \
    X(MEDIASUBTYPE_RV41, FourccGuid("RV41"), "") \
    X(MEDIASUBTYPE_mp4s, FourccGuid("mp4s"), "") \
    X(MEDIASUBTYPE_MP4S, FourccGuid("MP4S"), "") \
    X(MEDIASUBTYPE_m4s2, FourccGuid("m4s2"), "") \
    X(MEDIASUBTYPE_M4S2, FourccGuid("M4S2"), "") \
    X(MEDIASUBTYPE_mp4v, FourccGuid("mp4v"), "") \
    X(MEDIASUBTYPE_MP4V, FourccGuid("MP4V"), "") \
    X(MEDIASUBTYPE_mp43, FourccGuid("mp43"), "") \
    X(MEDIASUBTYPE_MP43, FourccGuid("MP43"), "") \
    X(MEDIASUBTYPE_mpg4, FourccGuid("mpg4"), "") \
    X(MEDIASUBTYPE_MPG4, FourccGuid("MPG4"), "") \
    X(MEDIASUBTYPE_mp42, FourccGuid("mp42"), "") \
    X(MEDIASUBTYPE_MP42, FourccGuid("MP42"), "") \
    X(MEDIASUBTYPE_WMV2, FourccGuid("WMV2"), "video of a recording profile") \
    X(MEDIASUBTYPE_WMAUDIO2, FourccGuid(0x161), "audio of a recording profile")

// Format-block types.
#define QN_COM_FORMAT_TYPES(X) \
    X(FORMAT_VideoInfo, Guid("{05589F80-C356-11CE-BF01-00AA0055595A}"), "VIDEOINFOHEADER") \
    X(FORMAT_VideoInfo2, Guid("{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}"), "VIDEOINFOHEADER2") \
    X(FORMAT_MPEG2Video, Guid("{E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}"), "MPEG2VIDEOINFO") \
    X(FORMAT_WaveFormatEx, Guid("{8B813447-181A-44C9-A37C-35DA724E8ACE}"), "WAVEFORMATEX") \
    X(FORMAT_None, Guid("{4AC30252-46E8-48B2-95C9-04543CFC679A}"), "no format block")

// Time formats of seeking.
#define QN_COM_TIME_FORMATS(X) \
    X(TIME_FORMAT_MEDIA_TIME, Guid("{7B785574-8C82-11CF-BC0C-00AA00AC74F6}"), "100-ns units") \
    X(TIME_FORMAT_FRAME, Guid("{78EE6311-19F0-49F2-BAE8-1A83D78E9977}"), "") \
    X(TIME_FORMAT_FIELD, Guid("{D114C800-55A8-4E46-B079-EE5900C0FBB3}"), "") \
    X(TIME_FORMAT_BYTE, Guid("{82EE5DAD-0362-48B1-A22F-D9CB73B3F433}"), "")

// Hands the same generator macro X to each list in turn. X is passed as a bare name, which the
// preprocessor leaves alone until a list puts parentheses after it. Both the constants and the
// table are expanded from here, so a new list has to be added to this macro, or its entries get
// neither a constant nor a row. The order of the lists is the order of the rows in kCatalogue. The
// list macros stay defined after this header, so other code can expand them with a generator of
// its own that takes the same three arguments.
#define QN_COM_CATALOGUE(X) \
    QN_COM_SYSTEM_CLASSES(X) \
    QN_COM_KIT_CLASSES(X) \
    QN_COM_OUTSIDE_CLASSES(X) \
    QN_COM_MEDIA_OBJECTS(X) \
    QN_COM_CATEGORIES(X) \
    QN_COM_INTERFACES(X) \
    QN_COM_KIT_INTERFACES(X) \
    QN_COM_MAJOR_TYPES(X) \
    QN_COM_SUBTYPES(X) \
    QN_COM_FORMAT_TYPES(X) \
    QN_COM_TIME_FORMATS(X)
// clang-format on

#define QN_COM_DEFINE_IDENTITY(name, value, note) inline constexpr GUID name = value;
// Turns each entry into a constant at global scope, outside qn::com, so interface declarations
// such as the one of IPropertyBag can name it without a qualifier. No semicolon follows because
// the generator ends each definition with its own. The note is dropped here and is used only by
// the table. Being constexpr, the values are worked out by the compiler, and an entry whose value
// is not a constant expression stops the build. Being inline, they can be defined in a header that
// many sources include. A name listed twice is a redefinition error, but two names with the same
// value compile without complaint.
QN_COM_CATALOGUE(QN_COM_DEFINE_IDENTITY)
#undef QN_COM_DEFINE_IDENTITY

namespace qn::com {

// One row of the table, filled by position from the three arguments of an entry. The order of the
// members therefore has to match the generator below: name and note have the same type, so
// exchanging these two would still compile and would silently swap their texts. Rows hold only
// values and pointers to string literals, so they can be copied freely and nothing has to be
// released.
struct CatalogueEntry {
    // The constant's identifier as spelled in the list, prefix included, such as
    // "CLSID_FilterGraph".
    const char* name;
    // Built from the same expression as the constant of that name, so the two are equal.
    GUID value;
    // Empty, not null, where a list has nothing to say, so it can be printed or compared without a
    // null check. Names of graph objects keep their quotation marks as part of the text: the note
    // of CLSID_AviMux is "AVI Mux" with the quotes, 9 characters rather than 7, and a comparison
    // with the bare name fails.
    const char* note;  // the object's name in a graph, or what the entry is
};

// The # operator turns the identifier into text, so a row's name cannot drift from its constant
// when an entry is renamed. The comma at the end separates the rows, and the one left after the
// last row is allowed in an initialiser list. The preprocessor splits arguments at commas that are
// not inside parentheses or a string, and braces do not protect them; a value written as a bare
// braced list would fall apart into several arguments, whereas the Guid and FourccGuid calls stay
// whole.
#define QN_COM_CATALOGUE_ENTRY(name, value, note) CatalogueEntry{#name, value, note},
// The array takes its size from the lists, so adding an entry needs no count to be updated, and a
// range-based for visits all the rows. They stand in list order, not sorted by name or value, so a
// lookup has to walk them. Row 0 is CLSID_FilterGraph; the 16 system classes fill rows 0 to 15,
// which puts CLSID_QuarnelVideoRenderer, the first of the kit's own, at row 16. An entry inserted
// in an early list shifts the rows after it, so a row number should not be stored or relied on;
// the name or the value identifies an entry.
inline constexpr CatalogueEntry kCatalogue[] = {QN_COM_CATALOGUE(QN_COM_CATALOGUE_ENTRY)};
#undef QN_COM_CATALOGUE_ENTRY

}  // namespace qn::com
