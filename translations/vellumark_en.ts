<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Messages</name>
    <message>
        <source>文件删除失败</source>
        <translation>The file could not be deleted</translation>
    </message>
    <message>
        <source>路径删除失败!</source>
        <translation>The folder could not be deleted!</translation>
    </message>
    <message>
        <source>目录为空!</source>
        <translation>No folder given!</translation>
    </message>
    <message>
        <source>目录已存在,不能被覆盖!</source>
        <translation>The folder already exists and cannot be overwritten!</translation>
    </message>
    <message>
        <source>目录不能被建立!</source>
        <translation>The folder cannot be created!</translation>
    </message>
    <message>
        <source>文件夹创建失败!</source>
        <translation>The folder could not be created!</translation>
    </message>
    <message>
        <source>输出文件已存在,不能被覆盖!</source>
        <translation>The output file already exists and cannot be overwritten!</translation>
    </message>
    <message>
        <source>输出文件写入失败!</source>
        <translation>The output file could not be written!</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>保存完毕!</source>
        <translation>Saved!</translation>
    </message>
    <message>
        <source>格式化完毕!</source>
        <translation>Re-saved!</translation>
    </message>
    <message>
        <source>pdf文件打开失败!</source>
        <translation>The PDF file could not be opened!</translation>
    </message>
    <message>
        <source>pdf文件有密码保护,无法打开!</source>
        <translation>The PDF file is protected by a password and cannot be opened!</translation>
    </message>
    <message>
        <source>brevane关闭失败!</source>
        <translation>The PDF engine could not close the document!</translation>
    </message>
    <message>
        <source>正在处理,请稍等......</source>
        <translation>Processing, please wait......</translation>
    </message>
    <message>
        <source>水印图像写入pdf失败!</source>
        <translation>The watermark image could not be written into the PDF!</translation>
    </message>
    <message>
        <source>第%1页无法在pdf文件中选中!</source>
        <translation>Page %1 cannot be selected in the PDF file!</translation>
    </message>
    <message>
        <source>平铺的水印过多,请加大间距!</source>
        <translation>Too many tiled marks: please make the gap larger!</translation>
    </message>
    <message>
        <source>图像加载失败!</source>
        <translation>The picture could not be loaded!</translation>
    </message>
    <message>
        <source>图像保存流失败!</source>
        <translation>The picture could not be converted!</translation>
    </message>
    <message>
        <source>图像信息获取失败!</source>
        <translation>The picture&apos;s size could not be read!</translation>
    </message>
    <message>
        <source>文字水印图像过大!</source>
        <translation>The text watermark image is too large!</translation>
    </message>
    <message>
        <source>pdf已加密,不能提取信息,请保存为图片格式!</source>
        <translation>The PDF is encrypted and its content cannot be extracted; save it as pictures instead!</translation>
    </message>
    <message>
        <source>文件无法读取!</source>
        <translation>The file cannot be read!</translation>
    </message>
    <message>
        <source>文件不存在、不是普通文件或不能读取</source>
        <translation>The file does not exist, is not a regular file or cannot be read</translation>
    </message>
    <message>
        <source>文件不是可读的pdf文件</source>
        <translation>The file is not a readable PDF file</translation>
    </message>
    <message>
        <source>pdf文件有密码保护</source>
        <translation>The PDF file is protected by a password</translation>
    </message>
    <message>
        <source>pdf文件中的数据解压后过大</source>
        <translation>Data in the PDF file is too large when decompressed</translation>
    </message>
    <message>
        <source>pdf文件无法读取</source>
        <translation>The PDF file cannot be read</translation>
    </message>
    <message>
        <source>页面太大,无法生成页面图像!</source>
        <translation>The page is too large for a page image!</translation>
    </message>
    <message>
        <source>第%1页无法生成页面图像:</source>
        <translation>No page image can be made of page %1:</translation>
    </message>
    <message>
        <source>%1 × %2 像素,上限为每边 %3 像素、共 %4 像素。</source>
        <translation>%1 × %2 pixels; the limit is %3 pixels per side and %4 pixels in all.</translation>
    </message>
</context>
<context>
    <name>PictureLoader</name>
    <message>
        <source>一般图像文件</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>所有文件</source>
        <translation>All files</translation>
    </message>
</context>
<context>
    <name>QtUserDialogs</name>
    <message>
        <source>字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>颜色:</source>
        <translation>Color:</translation>
    </message>
    <message>
        <source>选择颜色...</source>
        <translation>Choose color...</translation>
    </message>
    <message>
        <source>输入密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>密码不正确,请重新输入。</source>
        <translation>The password is not correct. Please try again.</translation>
    </message>
    <message>
        <source>此pdf文件有密码保护,请输入打开密码:</source>
        <translation>This PDF file is protected by a password. Enter the password that opens it:</translation>
    </message>
</context>
<context>
    <name>TForm1</name>
    <message>
        <source>ZelVellumark 水印添加器:打开pdf文件,设置图片或文字水印,保存带水印的pdf或bmp图片</source>
        <translation>ZelVellumark watermarker: open a PDF file, set up a picture or text watermark, save the watermarked PDF or BMP pictures</translation>
    </message>
    <message>
        <source>显示比例:</source>
        <translation>Zoom: </translation>
    </message>
    <message>
        <source>Vodove水印添加器 ver:%1</source>
        <translation>Vodove Watermarker ver:%1</translation>
    </message>
    <message>
        <source>Vodove水印添加器</source>
        <translation>Vodove Watermarker</translation>
    </message>
    <message>
        <source>最近打开的文件(&amp;R)</source>
        <translation>&amp;Recent files</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>正在打开pdf,请稍等......</source>
        <translation>Opening the PDF, please wait......</translation>
    </message>
    <message>
        <source>打开pdf文件失败!</source>
        <translation>The PDF file could not be opened!</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>第%1页太大,无法生成页面图像,以空白页显示。</source>
        <translation>Page %1 is too large for a page image; it is shown as a blank page.</translation>
    </message>
    <message>
        <source>第%1页太大,以%2 × %3像素(%4 PPI)显示。</source>
        <translation>Page %1 is too large; it is shown at %2 × %3 pixels (%4 PPI).</translation>
    </message>
    <message>
        <source>第%1页</source>
        <translation>Page %1</translation>
    </message>
    <message>
        <source>每页都添加水印</source>
        <translation>Watermark every page</translation>
    </message>
    <message>
        <source>只当前页添加水印</source>
        <translation>Watermark this page only</translation>
    </message>
    <message>
        <source>保存pdf</source>
        <translation>Save PDF</translation>
    </message>
    <message>
        <source>保存当前页为图片文件</source>
        <translation>Save the watermarked PDF</translation>
    </message>
    <message>
        <source>水印区域分辨率</source>
        <translation>Patch resolution</translation>
    </message>
    <message>
        <source>水印方式</source>
        <translation>Mark mode</translation>
    </message>
    <message>
        <source>区域图片(默认)</source>
        <translation>Patch (default)</translation>
    </message>
    <message>
        <source>透明叠加</source>
        <translation>Overlay (sharp page, small file)</translation>
    </message>
    <message>
        <source>烧入</source>
        <translation>Burn-in (removes what lies under the mark)</translation>
    </message>
    <message>
        <source>透明叠加:页面保持原样,每个水印作为带透明度的图片叠加在页面上,页面清晰,文件小</source>
        <translation>Overlay: the page stays as it is; each mark is drawn over it as a picture with its own transparency (sharp page, small file)</translation>
    </message>
    <message>
        <source>烧入:水印下面的内容从文件中去除</source>
        <translation>Burn-in: what lies under the mark leaves the file</translation>
    </message>
    <message>
        <source>烧入:以下字体的字形无法度量,其文字留在水印下(已裁剪):%1</source>
        <translation>Burn-in: the glyphs of these fonts cannot be measured; their text stays under the marks (clipped): %1</translation>
    </message>
    <message>
        <source>区域图片:水印所在区域的页面转为图片,与水印合成后盖在页面上</source>
        <translation>Patch: the page under each mark becomes a picture with the mark in it, drawn over the page</translation>
    </message>
    <message>
        <source>图片水印</source>
        <translation>Picture watermark</translation>
    </message>
    <message>
        <source>图片自适应大小</source>
        <translation>Fit picture</translation>
    </message>
    <message>
        <source>双击选择图像</source>
        <translation>Double-click to choose a picture</translation>
    </message>
    <message>
        <source>透明</source>
        <translation>Alpha</translation>
    </message>
    <message>
        <source>横向</source>
        <translation>X</translation>
    </message>
    <message>
        <source>纵向</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>缩放</source>
        <translation>Scale</translation>
    </message>
    <message>
        <source>旋转</source>
        <translation>Angle</translation>
    </message>
    <message>
        <source>文字水印</source>
        <translation>Text watermark</translation>
    </message>
    <message>
        <source>字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>投影</source>
        <translation>Shadow</translation>
    </message>
    <message>
        <source>投影颜色</source>
        <translation>Shadow color</translation>
    </message>
    <message>
        <source>平铺</source>
        <translation>Tile</translation>
    </message>
    <message>
        <source>平铺:水印在整页上按其角度重复排列,从水印所在位置开始。区域图片方式下页面的大部分会变成图片;烧入方式下每个水印下面的文字都会被去除</source>
        <translation>Tile: the marks are repeated over the whole page at their angle, starting from where they are placed. In patch mode most of the page becomes a picture; in burn-in mode the text under every copy is removed</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>平铺间距(磅);自动 = 一个水印的高度</source>
        <translation>Gap between tiled marks in points; Auto = one mark height</translation>
    </message>
    <message>
        <source>错行</source>
        <translation>Stagger</translation>
    </message>
    <message>
        <source>每隔一行错开半个水印</source>
        <translation>Shift every other row by half a mark</translation>
    </message>
    <message>
        <source>间距</source>
        <translation>Gap</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>打开pdf文件</source>
        <translation>Open PDF file</translation>
    </message>
    <message>
        <source>保存pdf文件</source>
        <translation>Save PDF file</translation>
    </message>
    <message>
        <source>当前页另存为pdf文件</source>
        <translation>Save current page as PDF</translation>
    </message>
    <message>
        <source>当前页另存为bmp图片</source>
        <translation>Save current page as BMP</translation>
    </message>
    <message>
        <source>所有页面保存为bmp图片</source>
        <translation>Save all pages as BMP</translation>
    </message>
    <message>
        <source>视图(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>整页</source>
        <translation>Whole page</translation>
    </message>
    <message>
        <source>适合宽度</source>
        <translation>Fit width</translation>
    </message>
    <message>
        <source>适合高度</source>
        <translation>Fit height</translation>
    </message>
    <message>
        <source>实际大小</source>
        <translation>Actual size</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>工具(&amp;T)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>pdf文件合并</source>
        <translation>Merge PDF files</translation>
    </message>
    <message>
        <source>格式化pdf文件</source>
        <translation>Re-save PDF file</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>此pdf文件带有数字签名(%1),保存修改后签名将失效。<byte value="xd"/>
是否继续?</source>
        <translation>This PDF file is digitally signed (%1); saving the changes makes the signature invalid.<byte value="xd"/>
Continue?</translation>
    </message>
    <message>
        <source>保存完毕!</source>
        <translation>Saved!</translation>
    </message>
    <message>
        <source>请选择输出路径</source>
        <translation>Choose the output folder</translation>
    </message>
    <message>
        <source>正在处理,请稍等......%1/%2</source>
        <translation>Processing, please wait......%1/%2</translation>
    </message>
    <message>
        <source>图片水印</source>
        <comment>check box</comment>
        <translation>Picture</translation>
    </message>
    <message>
        <source>文字水印</source>
        <comment>check box</comment>
        <translation>Text</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>已签名:保存修改将使签名失效</source>
        <translation>Signed: saving changes will invalidate the signature</translation>
    </message>
    <message>
        <source>此pdf文件带有数字签名(%1)。</source>
        <translation>This PDF file carries a digital signature (%1).</translation>
    </message>
    <message>
        <source>文件完好,无需修复。</source>
        <translation>The file was sound: no repair was needed.</translation>
    </message>
    <message>
        <source>已修复以下问题:</source>
        <translation>Repaired:</translation>
    </message>
    <message>
        <source>……另有%1项修复未列出。</source>
        <translation>... and %1 more repairs not listed.</translation>
    </message>
    <message>
        <source>已改用内置的印章图案。</source>
        <translation>The built-in seal is used instead.</translation>
    </message>
    <message>
        <source>左对齐</source>
        <translation>Left</translation>
    </message>
    <message>
        <source>居中</source>
        <translation>Centre</translation>
    </message>
    <message>
        <source>右对齐</source>
        <translation>Right</translation>
    </message>
    <message>
        <source>多行文字的对齐方式</source>
        <translation>How the lines of the text line up</translation>
    </message>
    <message>
        <source>文字水印中的%1不是可用的变量,按原样显示。可用:{page} {pages} {label} {date} {time} {file} {title} {author}</source>
        <translation>%1 in the text watermark is no variable and is shown as typed. Variables: {page} {pages} {label} {date} {time} {file} {title} {author}</translation>
    </message>
    <message>
        <source>按页宽</source>
        <translation>Page width</translation>
    </message>
    <message>
        <source>图片宽度按页面宽度的百分比计算,大小不同的页面上比例相同</source>
        <translation>The picture's width as a share of the page's width: the same proportion on pages of every size</translation>
    </message>
    <message>
        <source>文字宽度按页面宽度的百分比计算(字号随之而定),大小不同的页面上比例相同</source>
        <translation>The text's width as a share of the page's width (the font size follows): the same proportion on pages of every size</translation>
    </message>
    <message>
        <source>分发副本…</source>
        <translation>Copies for recipients…</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>页码范围(&amp;R):</source>
        <translation>Page &amp;range:</translation>
    </message>
    <message>
        <source>例如 1-5,8,z</source>
        <translation>e.g. 1-5,8,z</translation>
    </message>
    <message>
        <source>1-5,8 选这些页;z 是最后一页,r2 是倒数第二页;:odd 或 :even 在末尾只留奇数或偶数位置;x3-4 去掉前面范围中的页</source>
        <translation>1-5,8 ticks these pages; z is the last page, r2 the last but one; :odd or :even at the end keeps the odd or even positions; x3-4 takes pages out of the range before it</translation>
    </message>
    <message>
        <source>未勾选的页面不会保存到文件中。</source>
        <translation>Pages left unticked are left out of the saved file.</translation>
    </message>
    <message>
        <source>页码范围无效或超出文档的页数(共%1页)。</source>
        <translation>Not a page range of this document (%1 pages).</translation>
    </message>
    <message>
        <source>PDF保存设置</source>
        <translation>PDF save settings</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>全不选</source>
        <translation>Select none</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>第%1页</source>
        <translation>Page %1</translation>
    </message>
    <message>
        <source>请选择要转换的页面</source>
        <translation>Please choose the pages to save</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>TForm3</name>
    <message>
        <source>请选择图片</source>
        <translation>Please select files in the list first</translation>
    </message>
    <message>
        <source>pdf文件合并</source>
        <translation>Merge PDF files</translation>
    </message>
    <message>
        <source>添加图片</source>
        <translation>Add files</translation>
    </message>
    <message>
        <source>移除图片</source>
        <translation>Remove selected files</translation>
    </message>
    <message>
        <source>向上移动</source>
        <translation>Move up</translation>
    </message>
    <message>
        <source>向下移动</source>
        <translation>Move down</translation>
    </message>
    <message>
        <source>清空列表</source>
        <translation>Clear list</translation>
    </message>
    <message>
        <source>合并</source>
        <translation>Merge</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>开始合并</source>
        <translation>Merge started</translation>
    </message>
    <message>
        <source>正在合并%1.pdf,请稍等......</source>
        <translation>Merging %1.pdf, please wait......</translation>
    </message>
    <message>
        <source>合并完毕!</source>
        <translation>Merge complete!</translation>
    </message>
    <message>
        <source>合并完毕</source>
        <translation>Merged: </translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>以下pdf文件带有数字签名,合并后的文件不带签名,签名将失效:</source>
        <translation>These PDF files are digitally signed; the merged file carries no signatures, so they will no longer apply:</translation>
    </message>
    <message>
        <source>是否继续?</source>
        <translation>Continue?</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>页数:%1</source>
        <translation>Pages: %1</translation>
    </message>
    <message>
        <source>页数:%1,带数字签名</source>
        <translation>Pages: %1, digitally signed</translation>
    </message>
    <message>
        <source>带有数字签名(%1),合并后的文件不带签名</source>
        <translation>Digitally signed (%1); the merged file will not carry the signature</translation>
    </message>
    <message>
        <source>已加密,不能合并</source>
        <translation>Encrypted, cannot be merged</translation>
    </message>
    <message>
        <source>无法读取,不能合并</source>
        <translation>Unreadable, cannot be merged</translation>
    </message>
    <message>
        <source>是否用pdf阅读器打开合并后的文件?</source>
        <translation>Open the merged file in the PDF viewer?</translation>
    </message>
    <message>
        <source>没有找到打开pdf文件的程序!</source>
        <translation>No program was found to open PDF files!</translation>
    </message>
</context>
<context>
    <name>TRecipientsDialog</name>
    <message>
        <source>分发副本</source>
        <translation>Copies for recipients</translation>
    </message>
    <message>
        <source>选择收件人列表</source>
        <translation>Choose the list of recipients</translation>
    </message>
    <message>
        <source>选择输出文件夹</source>
        <translation>Choose the output folder</translation>
    </message>
    <message>
        <source>{file}:源文件名,{row}:行号,列名:该行的值</source>
        <translation>{file}: the source's name, {row}: the row's number, a column's name: the row's value</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>收件人列表:</source>
        <translation>Recipients:</translation>
    </message>
    <message>
        <source>输出文件夹:</source>
        <translation>Output folder:</translation>
    </message>
    <message>
        <source>文件名:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>收件人列表</source>
        <translation>Lists of recipients</translation>
    </message>
    <message>
        <source>收件人列表无法读取:%1</source>
        <translation>The list of recipients cannot be read: %1</translation>
    </message>
    <message>
        <source>列表有%1处问题,请改正后再开始。</source>
        <translation>The list has %1 problem(s); correct them before starting.</translation>
    </message>
    <message>
        <source>%1份副本</source>
        <translation>%1 copies</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在写第%1份,共%2份:%3</source>
        <translation>Writing copy %1 of %2: %3</translation>
    </message>
    <message>
        <source>第%1行:%2</source>
        <translation>Row %1: %2</translation>
    </message>
    <message>
        <source>已取消:已写出%1份副本,其余%2份未写出。</source>
        <translation>Cancelled: %1 copies written, the other %2 not written.</translation>
    </message>
    <message>
        <source>已写出%1份副本,%2份失败。</source>
        <translation>%1 copies written, %2 failed.</translation>
    </message>
    <message>
        <source>已写出%1份副本。</source>
        <translation>%1 copies written.</translation>
    </message>
</context>
<context>
    <name>Tf_about</name>
    <message>
        <source>水印</source>
        <translation>WM</translation>
    </message>
    <message>
        <source>关于......</source>
        <translation>About......</translation>
    </message>
    <message>
        <source>本软件按现状提供,不附带任何明示或暗示的担保。添加水印前请确认您有权处理该文档;因使用本软件造成的任何损失,作者不承担责任。</source>
        <translation>This software is provided as is, without any warranty, express or implied. Before you watermark a document, make sure you have the right to change it; the author is not liable for any loss caused by using this software.</translation>
    </message>
    <message>
        <source>在线交流</source>
        <translation>Chat online</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Vodove水印添加器</source>
        <translation>Vodove Watermarker</translation>
    </message>
    <message>
        <source>(Ver%1 %2)</source>
        <translation>(Ver%1 %2)</translation>
    </message>
</context>
</TS>
