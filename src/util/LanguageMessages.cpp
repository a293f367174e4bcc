// The messages TranslateMessage translates: the Chinese texts that Qt-free code (the output
// routines, the merge, the utility routines, picture loading, the renderer layer) puts into its
// errors and notices. Listed here so that lupdate finds them for the catalogue; a text with
// numbers is listed with %1, %2, ... where the numbers stand.
#include <QtGlobal>

#include "Language.h"

namespace vmutil {

const std::vector<const char*>& MessageKeys() {
    static const std::vector<const char*> keys = {
        // Utility routines: files, folders, output files.
        QT_TRANSLATE_NOOP("Messages", "文件删除失败"),
        QT_TRANSLATE_NOOP("Messages", "路径删除失败!"),
        QT_TRANSLATE_NOOP("Messages", "目录为空!"),
        QT_TRANSLATE_NOOP("Messages", "目录已存在,不能被覆盖!"),
        QT_TRANSLATE_NOOP("Messages", "目录不能被建立!"),
        QT_TRANSLATE_NOOP("Messages", "文件夹创建失败!"),
        QT_TRANSLATE_NOOP("Messages", "输出文件已存在,不能被覆盖!"),
        QT_TRANSLATE_NOOP("Messages", "输出文件写入失败!"),
        QT_TRANSLATE_NOOP("Messages", "未知错误"),
        // Output commands.
        QT_TRANSLATE_NOOP("Messages", "保存完毕!"),
        QT_TRANSLATE_NOOP("Messages", "格式化完毕!"),
        QT_TRANSLATE_NOOP("Messages", "pdf文件打开失败!"),
        QT_TRANSLATE_NOOP("Messages", "pdf文件有密码保护,无法打开!"),
        QT_TRANSLATE_NOOP("Messages", "brevane关闭失败!"),
        QT_TRANSLATE_NOOP("Messages", "正在处理,请稍等......"),
        QT_TRANSLATE_NOOP("Messages", "水印图像写入pdf失败!"),
        QT_TRANSLATE_NOOP("Messages", "第%1页无法在pdf文件中选中!"),
        QT_TRANSLATE_NOOP("Messages", "平铺的水印过多,请加大间距!"),
        // Pictures and the text watermark.
        QT_TRANSLATE_NOOP("Messages", "图像加载失败!"),
        QT_TRANSLATE_NOOP("Messages", "图像保存流失败!"),
        QT_TRANSLATE_NOOP("Messages", "图像信息获取失败!"),
        QT_TRANSLATE_NOOP("Messages", "文字水印图像过大!"),
        // Merge.
        QT_TRANSLATE_NOOP("Messages", "pdf已加密,不能提取信息,请保存为图片格式!"),
        QT_TRANSLATE_NOOP("Messages", "文件无法读取!"),
        // Opening and rendering pages.
        QT_TRANSLATE_NOOP("Messages", "文件不存在、不是普通文件或不能读取"),
        QT_TRANSLATE_NOOP("Messages", "文件不是可读的pdf文件"),
        QT_TRANSLATE_NOOP("Messages", "pdf文件有密码保护"),
        QT_TRANSLATE_NOOP("Messages", "pdf文件中的数据解压后过大"),
        QT_TRANSLATE_NOOP("Messages", "pdf文件无法读取"),
        QT_TRANSLATE_NOOP("Messages", "页面太大,无法生成页面图像!"),
        QT_TRANSLATE_NOOP("Messages", "第%1页无法生成页面图像:"),
        QT_TRANSLATE_NOOP("Messages", "%1 × %2 像素,上限为每边 %3 像素、共 %4 像素。"),
    };
    return keys;
}

} // namespace vmutil
